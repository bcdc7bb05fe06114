// By hand, after `npm run build`: node bench/ui/pages_bench.mjs
// The Results page with a 2,500-line result and the Transcribe page with 500 jobs under polling,
// in Debian's Chromium; the server is played by route handlers on a loopback address.
import { chromium } from "playwright-core";
const { startStaticServer } = await import("../../tests/e2e/browser/staticServer.mjs");
const site = await startStaticServer(new URL("../../dist", import.meta.url).pathname);
const api = "http://127.0.0.1:18955"; // answered by route handlers only
const now = Date.now();
const iso = (t) => new Date(t).toISOString();
const words = "the council will now consider the budget for the library and the park before the vote".split(" ");
const segments = Array.from({ length: 2500 }, (_, i) => ({
  start: i * 2.9, end: i * 2.9 + 2.5, speaker: `SPEAKER_0${i % 4}`,
  text: Array.from({ length: 14 }, (_, k) => words[(i * 7 + k) % words.length]).join(" "),
}));
const result = { duration: 7250, segments, speakers: ["SPEAKER_00", "SPEAKER_01", "SPEAKER_02", "SPEAKER_03"], speaker_matches: { SPEAKER_01: "Alice" }, output_files: { json: "m.json", txt: "m.txt", srt: "m.srt" } };
const manyJobs = Array.from({ length: 500 }, (_, i) => ({ id: `job-${i}`, status: i === 0 ? "processing" : i < 20 ? "queued" : "complete", original_filename: `meeting-${i}.wav`, file_size: 1e6 + i, model: "base", created_at: iso(now - i * 60e3), updated_at: iso(now), completed_at: iso(now), progress: 0.4 }));
let jobsReply = [{ id: "big", status: "complete", original_filename: "two-hour-meeting.wav", file_size: 2e8, model: "base", created_at: iso(now), updated_at: iso(now), completed_at: iso(now) }];

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--headless", "--no-sandbox", "--disable-gpu"] });
const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
await page.addInitScript((url) => localStorage.setItem("quorvel", JSON.stringify({ state: { serverUrl: url }, version: 0 })), api);
await page.route(`${api}/**`, (route) => {
  const path = new URL(route.request().url()).pathname;
  if (path === "/api/health") return route.fulfill({ json: { gpu: { available: false }, system: { platform: "Linux" } } });
  if (path === "/api/jobs") return route.fulfill({ json: jobsReply });
  if (path === "/api/jobs/big/result") return route.fulfill({ json: result });
  return route.fulfill({ json: [] });
});
await page.goto(site.url + "/results");
await page.getByRole("button", { name: /two-hour-meeting/ }).waitFor();
const firstRender = await page.evaluate(async () => {
  const t0 = performance.now();
  document.querySelector("main button.w-full").click();
  await new Promise((done) => { const check = () => (document.querySelectorAll("[data-testid=transcript-line]").length === 2500 ? done() : requestAnimationFrame(check)); check(); });
  const script = performance.now() - t0;
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  return { untilRowsInDom: script, untilPainted: performance.now() - t0 };
});
console.log("results page, 2,500 lines: first render", JSON.stringify(firstRender));
const keys = await page.evaluate(() => {
  const input = document.querySelector('input[placeholder="Search transcript..."]');
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  const times = [];
  let text = "";
  for (const ch of "library and the vote") {
    text += ch;
    const t0 = performance.now();
    setter.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
    times.push(performance.now() - t0);
  }
  for (let i = text.length - 1; i >= 0; i--) {
    const t0 = performance.now();
    setter.call(input, text.slice(0, i));
    input.dispatchEvent(new Event("input", { bubbles: true }));
    times.push(performance.now() - t0);
  }
  const raw = times.map((t) => Math.round(t * 10) / 10);
  times.sort((a, b) => a - b);
  return { n: times.length, median: times[Math.floor(times.length / 2)], max: times.at(-1), raw: raw.join(" ") };
});
console.log("search keystroke script time (ms)", JSON.stringify(keys));
const settled = await page.evaluate(async (segments) => {
  const input = document.querySelector('input[placeholder="Search transcript..."]');
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  const expected = (q) => segments.filter((l) => l.text.toLowerCase().includes(q) || l.speaker.toLowerCase().includes(q)).length;
  const times = [];
  const queries = [];
  let text = "";
  for (const ch of "library and the vote") { text += ch; queries.push(text); }
  for (let i = text.length - 1; i >= 0; i--) queries.push(text.slice(0, i));
  for (const q of queries) {
    const want = expected(q.toLowerCase());
    const t0 = performance.now();
    setter.call(input, q);
    input.dispatchEvent(new Event("input", { bubbles: true }));
    await new Promise((done) => { const check = () => (document.querySelectorAll("[data-testid=transcript-line]").length === want ? done() : setTimeout(check, 0)); check(); });
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return { n: times.length, median: times[Math.floor(times.length / 2)], max: times.at(-1) };
}, segments);
console.log("keystroke until the list shows the filtered lines (ms)", JSON.stringify(settled));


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
await browser.close();
await site.close();
