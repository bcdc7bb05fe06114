// The windowed lists of long meetings reach both of their ends: End shows the last line (and,
// in the segment editor, "Add Segment" below it), Home the first, and scrolling down by hand
// stops only at the very bottom. Rows are of many heights, none of them the list's estimate.

import type { Locator, Page } from "@playwright/test";
import { expect, test } from "./fixtures";

const COUNT = 2_400;

// Texts of one to five wrapped lines, so the rows' heights vary as a real meeting's do.
function lineText(index: number): string {
  const filler = " and the board heard the harbour master on the state of the north pier";
  return `Line ${index + 1} of the meeting${filler.repeat(index % 5)}.`;
}

function manyLines() {
  return Array.from({ length: COUNT }, (_, i) => ({
    start: i * 4,
    end: i * 4 + 3.5,
    speaker: `SPEAKER_0${i % 3}`,
    text: lineText(i),
  }));
}

async function openAt(page: Page, ui: string, serverUrl: string, path: string) {
  await page.addInitScript((url) => {
    localStorage.setItem("quorvel", JSON.stringify({ state: { serverUrl: url, editorName: "Ines Varga" }, version: 0 }));
  }, serverUrl);
  await page.goto(ui + path);
}

/** Whether `inner` lies wholly inside the visible part of `outer` (a pixel of rounding allowed). */
async function wholeIn(inner: Locator, outer: Locator): Promise<boolean> {
  if ((await inner.count()) === 0) return false;
  const [a, b] = [await inner.boundingBox(), await outer.boundingBox()];
  if (a === null || b === null) return false;
  return a.y >= b.y - 1 && a.y + a.height <= b.y + b.height + 1;
}

interface ListCase {
  name: string;
  open: (page: Page, ui: string, serverUrl: string) => Promise<void>;
  /** The box that scrolls the list. */
  scroller: (page: Page) => Locator;
  /** The drawn row that shows line `n` (1-based). */
  row: (page: Page, n: number) => Locator;
  /** Where a row shows its line's text, when not in the row's own text. */
  text?: (row: Locator) => Locator;
  /** What must show below the last row at the end, if anything. */
  after?: (page: Page) => Locator;
  /** A place inside the list to click, so the keys go to its scroller. */
  focus: (page: Page) => Locator;
}

const cases: ListCase[] = [
  {
    name: "the segment editor's lines",
    open: async (page, ui, serverUrl) => {
      const segment = {
        id: "seg-long",
        segment_index: 0,
        original_filename: "long-meeting.webm",
        status: "in_review",
        claimed_by: "Ines Varga",
        has_video: false,
        transcript_segments: manyLines(),
      };
      await page.route(`${serverUrl}/api/editorial/documents/doc-long/segments`, (route) =>
        route.fulfill({ json: [segment] }),
      );
      await page.route(`${serverUrl}/api/editorial/documents/doc-long`, (route) =>
        route.fulfill({
          json: { id: "doc-long", name: "Long", status: "review", total_segments: 1, reviewed_segments: 0, updated_at: "2026-12-09T19:00:00Z" },
        }),
      );
      await page.route(`${serverUrl}/api/editorial/segments/seg-long/start-review**`, (route) =>
        route.fulfill({ json: {} }),
      );
      await page.route(`${serverUrl}/api/editor/waveform/seg-long`, (route) => route.fulfill({ status: 404, json: { detail: "none" } }));
      await openAt(page, ui, serverUrl, "/editorial/doc-long/segment/seg-long");
      await expect(page.getByRole("heading", { name: `Transcript (${COUNT} segments)` })).toBeVisible();
    },
    scroller: (page) => page.getByTestId("transcript-scroller"),
    row: (page, n) => page.getByTestId("transcript-scroller").locator(`[data-index="${n - 1}"]`),
    text: (row) => row.getByLabel("Text"),
    after: (page) => page.getByRole("button", { name: "Add Segment" }),
    focus: (page) => page.getByTestId("line-card").first(),
  },
  {
    name: "a result's transcript",
    open: async (page, ui, serverUrl) => {
      const job = {
        id: "job-long",
        status: "complete",
        original_filename: "long-meeting.wav",
        file_size: 1,
        model: "base",
        created_at: "2026-12-09T19:00:00Z",
        updated_at: "2026-12-09T19:00:00Z",
        completed_at: "2026-12-09T21:00:00Z",
      };
      const result = { duration: COUNT * 4, segments: manyLines(), speakers: ["SPEAKER_00", "SPEAKER_01", "SPEAKER_02"], output_files: {} };
      await page.route(`${serverUrl}/api/jobs`, (route) => route.fulfill({ json: [job] }));
      await page.route(`${serverUrl}/api/jobs/job-long/result`, (route) => route.fulfill({ json: result }));
      await openAt(page, ui, serverUrl, "/results/job-long");
      await expect(page.getByTestId("transcript-line").first()).toBeVisible();
    },
    scroller: (page) => page.getByRole("main"),
    row: (page, n) => page.locator(`[data-testid="transcript-line"][data-index="${n - 1}"]`),
    focus: (page) => page.getByTestId("transcript-line").first(),
  },
  {
    name: "an archived meeting's lines",
    open: async (page, ui, serverUrl) => {
      const meeting = await post(serverUrl, "/api/meetings", { title: "Long Council Meeting", meeting_type: "regular" });
      await post(serverUrl, `/api/meetings/${meeting.id}/publish`);
      await page.route(`${serverUrl}/api/archive/meetings/${meeting.id}/transcript`, (route) =>
        route.fulfill({ json: { segments: manyLines() } }),
      );
      await openAt(page, ui, serverUrl, `/archive/${meeting.id}`);
      await expect(page.getByTestId("archive-line").first()).toBeVisible();
    },
    scroller: (page) => page.getByTestId("archive-line").first().locator("xpath=ancestor::div[contains(@class, 'overflow-y-auto')][1]"),
    row: (page, n) => page.locator(`[data-testid="archive-line"][data-index="${n - 1}"]`),
    focus: (page) => page.getByTestId("archive-line").first(),
  },
  {
    name: "the search hits",
    open: async (page, ui, serverUrl) => {
      const results = manyLines().map((line, i) => ({
        document_id: `doc-${i % 7}`,
        document_name: `Harbour Board ${i % 7}`,
        segment_index: i,
        ...line,
      }));
      await page.route(`${serverUrl}/api/search?**`, (route) => route.fulfill({ json: { results, total: results.length } }));
      await openAt(page, ui, serverUrl, "/search");
      await page.getByLabel("Search query").fill("meeting");
      await page.getByLabel("Search query").press("Enter");
      await expect(page.getByTestId("search-hit").first()).toBeVisible();
    },
    scroller: (page) => page.getByRole("main"),
    row: (page, n) => page.getByRole("main").locator(`[data-index="${n - 1}"]`),
    focus: (page) => page.getByRole("heading", { name: "Search Transcripts" }),
  },
];

async function post(serverUrl: string, path: string, body?: unknown) {
  const reply = await fetch(serverUrl + path, {
    method: "POST",
    headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  expect(reply.ok, `POST ${path}: HTTP ${reply.status}`).toBe(true);
  return (await reply.json()) as { id: string };
}

for (const c of cases) {
  test(`${c.name}: End, Home and scrolling reach both ends of ${COUNT} lines`, async ({ page, ui, server }) => {
    await page.setViewportSize({ width: 1280, height: 800 });
    await c.open(page, ui, server.url);
    const scroller = c.scroller(page);
    const first = c.row(page, 1);
    const last = c.row(page, COUNT);
    await expect(first).toBeVisible();
    const shows = async (row: Locator, n: number) =>
      c.text ? expect(c.text(row)).toHaveValue(lineText(n - 1)) : expect(row).toContainText(lineText(n - 1));
    await shows(first, 1);

    await c.focus(page).click({ position: { x: 4, y: 4 } });
    await page.keyboard.press("End");
    await expect.poll(() => wholeIn(last, scroller), { message: "the last line after End" }).toBe(true);
    if (c.after) await expect.poll(() => wholeIn(c.after!(page), scroller), { message: "what follows the list" }).toBe(true);
    await shows(last, COUNT);
    // It stays there once every row in view is measured.
    await page.waitForTimeout(300);
    expect(await wholeIn(last, scroller), "the last line, a moment after End").toBe(true);

    await page.keyboard.press("Home");
    await expect.poll(() => wholeIn(first, scroller), { message: "the first line after Home" }).toBe(true);
    expect(await scroller.evaluate((el) => el.scrollTop)).toBe(0);

    // The scroll bar's thumb dragged to the bottom in one go: the rows measured there must not
    // leave the end out of view.
    await scroller.evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
    await page.waitForTimeout(500);
    expect(await wholeIn(last, scroller), "the last line after the thumb was dragged down").toBe(true);
    if (c.after) expect(await wholeIn(c.after(page), scroller), "what follows the list after the thumb was dragged down").toBe(true);
    await scroller.evaluate((el) => el.scrollTo({ top: 0 }));
    await expect.poll(() => wholeIn(first, scroller)).toBe(true);

    // By hand: the wheel turned down until nothing moves any more.
    for (let turns = 0; turns < 400; turns++) {
      const before = await scroller.evaluate((el) => el.scrollTop);
      await scroller.hover();
      await page.mouse.wheel(0, 20_000);
      await page.waitForTimeout(60);
      const after = await scroller.evaluate((el) => el.scrollTop);
      if (after === before && turns > 0) break;
    }
    await expect(last).toBeVisible();
    expect(await wholeIn(last, scroller), "the last line at the bottom").toBe(true);
    if (c.after) expect(await wholeIn(c.after(page), scroller), "what follows the list at the bottom").toBe(true);
  });
}
