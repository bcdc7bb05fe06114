// By hand, after `npm run build`: node bench/ui/pages_bench.mjs [dist folder]
// In Debian's Chromium, with the server played by route handlers on a loopback address:
// - the pages that show long lists (Results transcript, segment editor, archive viewer, search
//   hits) opened with 100 and with 10,000 lines: from the click or the route change until the
//   first lines are painted, the median of three openings;
// - a keystroke in the Results filter at 100 and 10,000 lines, until the list shows its lines;
// - the Transcribe page with 500 jobs under polling.
import { chromium } from "playwright-core";
const { startStaticServer } = await import("../../tests/e2e/browser/staticServer.mjs");
const dist = process.argv[2] ?? new URL("../../dist", import.meta.url).pathname;
const site = await startStaticServer(dist);
const api = "http://127.0.0.1:18955"; // answered by route handlers only
const now = Date.now();
const iso = (t) => new Date(t).toISOString();
const words = "the council will now consider the budget for the library and the park before the vote".split(" ");
// BENCH_RUNS=1, BENCH_SIZES=100 and BENCH_PAGES=results,editor,archive,search,filter,transcribe choose a part.
const SIZES = (process.env.BENCH_SIZES ?? "100,10000").split(",").map(Number);
const PAGES = new Set((process.env.BENCH_PAGES ?? "results,editor,archive,search,filter,transcribe").split(","));
const RUNS = Number(process.env.BENCH_RUNS ?? 3);
// Every line's text is its own, so that a check of the shown rows cannot mistake one line for another.
const makeLines = (n) => Array.from({ length: n }, (_, i) => ({
  start: i * 2.9, end: i * 2.9 + 2.5, speaker: `SPEAKER_0${i % 4}`,
  text: `${Array.from({ length: 14 }, (_, k) => words[(i * 7 + k) % words.length]).join(" ")} #${i}`,
}));
const lines = Object.fromEntries(SIZES.map((n) => [n, makeLines(n)]));
// Every id and query names its size as "n" and the count, e.g. "n10000-2".
const sizeOf = (text) => Number(/n(\d+)(?!\d)/.exec(text)?.[1]);
const resultOf = (n) => ({ duration: n * 2.9, segments: lines[n], speakers: ["SPEAKER_00", "SPEAKER_01", "SPEAKER_02", "SPEAKER_03"], speaker_matches: { SPEAKER_01: "Alice" }, output_files: { json: "m.json", txt: "m.txt", srt: "m.srt" } });
const resultJobs = SIZES.flatMap((n) => Array.from({ length: RUNS + 2 }, (_, run) => ({ id: `n${n}-${run}`, status: "complete", original_filename: `meeting-n${n}-${run}.wav`, file_size: 2e8, model: "base", created_at: iso(now), updated_at: iso(now), completed_at: iso(now) })));
const manyJobs = Array.from({ length: 500 }, (_, i) => ({ id: `job-${i}`, status: i === 0 ? "processing" : i < 20 ? "queued" : "complete", original_filename: `meeting-${i}.wav`, file_size: 1e6 + i, model: "base", created_at: iso(now - i * 60e3), updated_at: iso(now), completed_at: iso(now), progress: 0.4 }));
let jobsReply = resultJobs;

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--headless", "--no-sandbox", "--disable-gpu"] });
const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
await page.addInitScript((url) => localStorage.setItem("quorvel", JSON.stringify({ state: { serverUrl: url }, version: 0 })), api);
await page.route(`${api}/**`, (route) => {
  const url = new URL(route.request().url());
  const path = url.pathname;
  const n = sizeOf(path + url.search);
  if (path === "/api/health") return route.fulfill({ json: { gpu: { available: false }, system: { platform: "Linux" } } });
  if (path === "/api/jobs") return route.fulfill({ json: jobsReply });
  if (/^\/api\/jobs\/[^/]+\/result$/.test(path)) return route.fulfill({ json: resultOf(n) });
  if (/^\/api\/editorial\/documents\/[^/]+\/segments$/.test(path)) {
    return route.fulfill({ json: [{ id: `n${n}`, segment_index: 0, original_filename: "part.mp4", status: "pending", has_video: false, transcript_segments: lines[n] }] });
  }
  if (/^\/api\/archive\/meetings\/[^/]+$/.test(path)) {
    return route.fulfill({ json: { meeting: { id: `n${n}`, title: "Council", meeting_type: "regular", status: "completed", is_public: true }, attendees: [], agenda: [], index_points: [] } });
  }
  if (/^\/api\/archive\/meetings\/[^/]+\/transcript$/.test(path)) return route.fulfill({ json: { segments: lines[n] } });
  if (path === "/api/search/speakers") return route.fulfill({ json: { speakers: [] } });
  if (path === "/api/search") {
    if (!lines[n]) return route.fulfill({ json: { results: [], total: 0 } });
    const hits = lines[n].map((l, i) => ({ document_id: `d${i % 7}`, document_name: `Council ${i % 7}`, segment_index: i, ...l }));
    return route.fulfill({ json: { results: hits, total: hits.length } });
  }
  if (path.endsWith("/video/segments")) return route.fulfill({ json: { segments: [] } });
  return route.fulfill({ json: [] });
});

await page.goto(site.url + "/");

// In-page navigation, as the sidebar's links do it: the router follows the history entry.
const go = (path) => page.evaluate((to) => { history.pushState({}, "", to); dispatchEvent(new PopStateEvent("popstate")); }, path);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const round = (x) => Math.round(x * 10) / 10;

/** Runs `start` in the page, then waits until `row` finds the first line's text shown, and then a paint. */
async function untilFirstLine(start, selector, text) {
  return page.evaluate(async ({ start, selector, text }) => {
    const read = (el) => (el === null ? null : "value" in el && el.tagName === "TEXTAREA" ? el.value : el.textContent);
    const t0 = performance.now();
    new Function(start)();
    await new Promise((done) => { const check = () => (read(document.querySelector(selector))?.includes(text) ? done() : requestAnimationFrame(check)); check(); });
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    return performance.now() - t0;
  }, { start, selector, text });
}

async function opening(name, n, run, open) {
  const times = [];
  // The first opening also loads the page's code; it is not counted.
  for (let i = 0; i <= RUNS; i++) {
    await go("/");
    await page.getByRole("heading", { name: "Transcribe" }).first().waitFor();
    const t = await open(i);
    if (i > 0) times.push(t);
  }
  console.log(`${name}, ${n.toLocaleString("en")} lines: until the first lines are painted (ms) median ${round(median(times))} of ${times.map(round).join(" ")}`);
}

const first = (n) => lines[n][0].text;
// The share of the route handlers: one result's fetch and parse, with nothing drawn.
for (const n of SIZES) {
  const fetches = [];
  for (let i = 0; i < RUNS; i++) {
    fetches.push(await page.evaluate(async (url) => { const t0 = performance.now(); await (await fetch(url)).json(); return performance.now() - t0; }, `${api}/api/jobs/n${n}-0/result`));
  }
  console.log(`fetch and parse of a ${n.toLocaleString("en")}-line result (ms) median ${round(median(fetches))}`);
}
for (const n of PAGES.has("results") ? SIZES : []) {
  await opening("results page", n, RUNS, async (i) => {
    await go("/results");
    await page.getByRole("button", { name: new RegExp(`meeting-n${n}-${i}\\.wav`) }).waitFor();
    return untilFirstLine(`[...document.querySelectorAll("main button.w-full")].find((b) => b.textContent.includes("meeting-n${n}-${i}.wav")).click()`, "[data-testid=transcript-line] span:last-child", first(n));
  });
}
// Reopened: the store already holds the result, so only the page's own work is timed.
for (const n of PAGES.has("results") ? SIZES : []) {
  await opening("results page reopened (result already loaded)", n, RUNS, async () => {
    await go("/results");
    await page.getByRole("button", { name: new RegExp(`meeting-n${n}-0\\.wav`) }).waitFor();
    return untilFirstLine(`[...document.querySelectorAll("main button.w-full")].find((b) => b.textContent.includes("meeting-n${n}-0.wav")).click()`, "[data-testid=transcript-line] span:last-child", first(n));
  });
}
for (const n of PAGES.has("editor") ? SIZES : []) {
  await opening("segment editor", n, RUNS, () =>
    untilFirstLine(`history.pushState({}, "", "/editorial/n${n}/segment/n${n}"); dispatchEvent(new PopStateEvent("popstate"))`, "[data-testid=line-card] textarea", first(n)));
}
for (const n of PAGES.has("archive") ? SIZES : []) {
  await opening("archive viewer", n, RUNS, () =>
    untilFirstLine(`history.pushState({}, "", "/archive/n${n}"); dispatchEvent(new PopStateEvent("popstate"))`, "[data-testid=archive-line]", first(n)));
}
for (const n of PAGES.has("search") ? SIZES : []) {
  await opening("search hits", n, RUNS, async () => {
    await go("/search");
    // The store keeps the last hits; a search that finds nothing clears them first.
    const box = page.getByPlaceholder("Search across all transcripts...");
    await box.fill("n0");
    await box.press("Enter");
    await page.getByText('No results found for "n0"').waitFor();
    await box.fill(`n${n}`);
    return untilFirstLine(`[...document.querySelectorAll("main button")].find((b) => b.textContent.trim() === "Search").click()`, "[data-testid=search-hit]", first(n));
  });
}

// Filter keystrokes on the Results page: from the input event until the rows show the
// filter's lines from the top (all of them, or as many as the page draws).
for (const n of PAGES.has("filter") ? SIZES : []) {
  await go("/results");
  await page.getByRole("button", { name: new RegExp(`meeting-n${n}-${RUNS + 1}\\.wav`) }).click();
  await page.locator("[data-testid=transcript-line]").first().waitFor();
  const settled = await page.evaluate(async (segments) => {
    const input = document.querySelector('input[placeholder="Search transcript..."]');
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    const shown = () => [...document.querySelectorAll("[data-testid=transcript-line] span:last-child")].map((s) => s.textContent);
    const times = [];
    const queries = [];
    let text = "";
    for (const ch of "library and the vote") { text += ch; queries.push(text); }
    for (let i = text.length - 1; i >= 0; i--) queries.push(text.slice(0, i));
    for (const q of queries) {
      const want = segments.filter((l) => l.text.toLowerCase().includes(q) || l.speaker.toLowerCase().includes(q)).map((l) => l.text);
      const t0 = performance.now();
      setter.call(input, q);
      input.dispatchEvent(new Event("input", { bubbles: true }));
      const done = () => {
        const rows = shown();
        return rows.every((row, i) => row === want[i]) && (rows.length === want.length || rows.length >= 10);
      };
      await new Promise((ok) => { const check = () => (done() ? ok() : setTimeout(check, 0)); check(); });
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      times.push(performance.now() - t0);
    }
    times.sort((a, b) => a - b);
    return { n: times.length, median: Math.round(times[Math.floor(times.length / 2)]), max: Math.round(times.at(-1)) };
  }, lines[n]);
  console.log(`results filter keystroke, ${n.toLocaleString("en")} lines: until its lines are painted (ms)`, JSON.stringify(settled));
}

if (PAGES.has("transcribe")) {
  jobsReply = manyJobs;
  await page.getByRole("button", { name: "Transcribe", exact: true }).click();
  await page.getByText("meeting-499.wav").waitFor({ timeout: 40_000 });
  const tasks = await page.evaluate(async () => {
    const entries = [];
    const observer = new PerformanceObserver((list) => entries.push(...list.getEntries().map((e) => Math.round(e.duration))));
    observer.observe({ type: "longtask" });
    // Measure the tasks around the fetch replies: wrap the response parsing of each poll.
    await new Promise((r) => setTimeout(r, 10_500));
    observer.disconnect();
    return entries;
  });
  console.log("transcribe page, 500 jobs: long tasks (>50 ms) in 10.5 s of 5-s polling:", JSON.stringify(tasks));
  const perPoll = await page.evaluate(async () => {
    // Time from the reply to the next frame, for the next two polls.
    const origFetch = window.fetch;
    const spans = [];
    window.fetch = async (...args) => {
      const response = await origFetch(...args);
      if (String(args[0]).endsWith("/api/jobs")) {
        const t0 = performance.now();
        const text = await response.clone().text();
        // the store parses the body itself; measure from here to the next paint opportunity
        setTimeout(() => requestAnimationFrame(() => spans.push(performance.now() - t0)), 0);
        void text;
      }
      return response;
    };
    await new Promise((r) => setTimeout(r, 10_500));
    window.fetch = origFetch;
    return spans.map((s) => Math.round(s));
  });
  console.log("reply-to-frame ms per poll:", JSON.stringify(perPoll));
}
await browser.close();
await site.close();
