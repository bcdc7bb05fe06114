// By hand, after `npm run build`: node bench/ui/editor_bench.mjs
// The segment editor with 1,000 lines in Debian's Chromium: time of one keystroke in a line's
// text and of one split, as script time (the event until its queued microtasks, where React
// commits, have run) and until the next task (which may include the browser's style and
// layout). The server is played by route handlers on a loopback address.
import { chromium } from "playwright-core";
const { startStaticServer } = await import("../../tests/e2e/browser/staticServer.mjs");
const site = await startStaticServer(new URL("../../dist", import.meta.url).pathname);
const api = "http://127.0.0.1:18956"; // answered by route handlers only
const LINES = 1000;
const words = "the council will now consider the budget for the library and the park before the vote".split(" ");
const lines = Array.from({ length: LINES }, (_, i) => ({
  start: i * 3.6, end: i * 3.6 + 3.4, speaker: `SPEAKER_0${i % 4}`,
  text: Array.from({ length: 14 }, (_, k) => words[(i * 7 + k) % words.length]).join(" "),
}));
const segment = { id: "s1", segment_index: 0, original_filename: "hour.mp4", status: "in_review", claimed_by: "Ana", reviewed_by: null, has_video: false, transcript_segments: lines };
const profiles = Array.from({ length: 20 }, (_, i) => ({ id: `p${i}`, name: `Member ${i}`, sample_count: 3, updated_at: new Date().toISOString() }));

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--headless", "--no-sandbox", "--disable-gpu"] });
const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
await page.addInitScript((url) => localStorage.setItem("quorvel", JSON.stringify({ state: { serverUrl: url, editorName: "Ana" }, version: 0 })), api);
await page.route(`${api}/**`, (route) => {
  const path = new URL(route.request().url()).pathname;
  if (path === "/api/health") return route.fulfill({ json: { gpu: { available: false }, system: { platform: "Linux" } } });
  if (path === "/api/editorial/documents/d1/segments") return route.fulfill({ json: [segment] });
  if (path === "/api/speakers/profiles") return route.fulfill({ json: profiles });
  if (path.startsWith("/api/editor/waveform/")) return route.fulfill({ json: { peaks: [] } });
  if (route.request().method() === "POST") return route.fulfill({ status: 204, body: "" });
  return route.fulfill({ json: [] });
});
await page.goto(site.url + "/editorial/d1/segment/s1");
await page.getByText(`Transcript (${LINES} segments)`).waitFor({ timeout: 30_000 });

const summary = (times) => {
  const sorted = [...times].sort((a, b) => a - b);
  const round = (t) => Math.round(t * 100) / 100;
  return { n: sorted.length, median: round(sorted[Math.floor(sorted.length / 2)]), p90: round(sorted[Math.floor(sorted.length * 0.9)]), max: round(sorted.at(-1)) };
};

const keystrokes = await page.evaluate(async () => {
  const microtasks = () => new Promise((done) => queueMicrotask(done));
  const nextTask = () => new Promise((done) => { const channel = new MessageChannel(); channel.port1.onmessage = () => done(); channel.port2.postMessage(0); });
  const area = document.querySelectorAll('textarea[aria-label="Text"]')[500];
  const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
  area.focus();
  const times = [];
  const scripts = [];
  for (const ch of " and the motion carries unanimously") {
    const t0 = performance.now();
    setter.call(area, area.value + ch);
    area.dispatchEvent(new Event("input", { bubbles: true }));
    await microtasks();
    scripts.push(performance.now() - t0);
    await nextTask();
    times.push(performance.now() - t0);
  }
  return { times, scripts, shown: area.value.endsWith("unanimously") };
});
console.log(`keystroke in line 501 of ${LINES}, script (ms):`, JSON.stringify(summary(keystrokes.scripts)), "text landed:", keystrokes.shown);
console.log(`keystroke in line 501 of ${LINES}, until the next task (ms):`, JSON.stringify(summary(keystrokes.times)));

const splits = await page.evaluate(async (count) => {
  const microtasks = () => new Promise((done) => queueMicrotask(done));
  const nextTask = () => new Promise((done) => { const channel = new MessageChannel(); channel.port1.onmessage = () => done(); channel.port2.postMessage(0); });
  const times = [];
  const scripts = [];
  for (let i = 0; i < 10; i++) {
    const button = document.querySelectorAll('button[title="Split segment"]')[100 + i * 50];
    const t0 = performance.now();
    button.click();
    await microtasks();
    scripts.push(performance.now() - t0);
    await nextTask();
    times.push(performance.now() - t0);
  }
  return { times, scripts, cards: document.querySelectorAll("[data-testid=line-card]").length, expected: count + 10 };
}, LINES);
console.log(`split in ${LINES} lines, script (ms):`, JSON.stringify(summary(splits.scripts)), `cards ${splits.cards}/${splits.expected}`);
console.log(`split in ${LINES} lines, until the next task (ms):`, JSON.stringify(summary(splits.times)));

await browser.close();
await site.close();
