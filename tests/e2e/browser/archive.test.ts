// Transcript search and the public archive through the production UI, against a real server
// that transcribed a two-part recording made at test time.

import { readFileSync } from "node:fs";
import type { Page } from "@playwright/test";
import { expect, test } from "./fixtures";
import {
  BODY_NAME,
  FOLDER_NAME,
  MEETING_TITLE,
  publishRecording,
  type Line,
  type PublishedRecording,
} from "./archiveRecording";

let recording: PublishedRecording;

test.beforeAll(async () => {
  test.setTimeout(110_000);
  recording = await publishRecording();
});

test.afterAll(async () => {
  await recording?.dispose();
});

function lineOf(pattern: RegExp): Line {
  const line = recording.lines.find((l) => pattern.test(l.text));
  if (line === undefined) throw new Error(`no line matches ${pattern}: ${JSON.stringify(recording.lines)}`);
  return line;
}

async function videoTime(page: Page): Promise<number> {
  return page.getByTestId("archive-video").evaluate((video: HTMLVideoElement) => video.currentTime);
}

async function openViewer(page: Page, ui: string, connectTo: (p: Page, u: string) => Promise<void>) {
  await page.goto(ui + "/");
  await connectTo(page, recording.server.url);
  await page.locator("aside").getByRole("button", { name: "Archive" }).click();
  await expect(page.getByRole("heading", { name: "Meeting Archive" })).toBeVisible();
}

test.describe("search and the public archive", () => {
  test.describe.configure({ timeout: 90_000 });

  test("a word said in the recording is found and its hit opens the document", async ({ page, ui, connectTo }) => {
    await page.goto(ui + "/");
    await connectTo(page, recording.server.url);
    await page.locator("aside").getByRole("button", { name: "Search" }).click();
    await page.getByLabel("Search query").fill("library");
    await page.getByRole("main").getByRole("button", { name: "Search", exact: true }).click();
    const hits = page.getByTestId("search-hit");
    await expect(hits.first()).toBeVisible();
    await expect(hits.first()).toContainText(/library/i);
    await expect(hits.first()).toContainText(FOLDER_NAME);
    // The linked meeting's body is the document's category.
    await expect(hits.first().getByTestId("hit-category")).toHaveText(BODY_NAME);
    await hits.first().click();
    await expect(page).toHaveURL(new RegExp(`/editorial/${recording.documentId}$`));
    await expect(page.getByRole("heading", { level: 1, name: FOLDER_NAME })).toBeVisible();
  });

  test("the published meeting is listed under its month and body", async ({ page, ui, connectTo }) => {
    await openViewer(page, ui, connectTo);
    // The archive opens on the current month; the meeting lies in the one before.
    await expect(page.getByText("No published meetings for this period.")).toBeVisible();
    await page.getByRole("button", { name: "Previous month" }).click();
    const [year, month] = recording.scheduledStart.split("-").map(Number);
    const monthName = new Date(Date.UTC(year, month - 1, 1)).toLocaleString("en-US", { month: "short", timeZone: "UTC" });
    await expect(page.getByTestId("archive-period")).toHaveText(`${monthName} ${year}`);
    const card = page.getByTestId("archive-meeting");
    await expect(card).toHaveCount(1);
    await expect(card).toContainText(MEETING_TITLE);
    await expect(card).toContainText(recording.scheduledStart.slice(0, 10));
    await page.getByLabel("Body").selectOption(BODY_NAME);
    await expect(card).toHaveCount(1);
    await expect(card).toContainText(BODY_NAME);
    await card.click();
    await expect(page).toHaveURL(new RegExp(`/archive/${recording.meetingId}$`));
    await expect(page.getByRole("heading", { level: 1, name: MEETING_TITLE })).toBeVisible();
  });

  test("the viewer plays, seeks into the second part, shows captions and saves the VTT", async ({
    page, ui, connectTo,
  }) => {
    const [first, second] = recording.parts;
    const opening = lineOf(/council|order|meeting/i);
    const library = lineOf(/library|budget|agenda/i);
    expect(opening.start).toBeLessThan(second.offset);
    expect(library.start).toBeGreaterThanOrEqual(second.offset);

    await page.goto(`${ui}/`);
    await connectTo(page, recording.server.url);
    await page.goto(`${ui}/archive/${recording.meetingId}`);
    await expect(page.getByRole("heading", { level: 1, name: MEETING_TITLE })).toBeVisible();
    const transcript = page.getByTestId("archive-line");
    await expect(transcript).toHaveCount(recording.lines.length);
    const partButtons = [page.getByRole("button", { name: "Part 1" }), page.getByRole("button", { name: "Part 2" })];
    await expect(partButtons[0]).toHaveAttribute("aria-pressed", "true");
    const video = page.getByTestId("archive-video");
    await expect(video).toHaveAttribute("src", recording.server.url + first.video_url);

    // A line of the first part plays the first part from that line.
    await transcript.filter({ hasText: opening.text }).click();
    await expect.poll(() => videoTime(page)).toBeGreaterThan(opening.start + 0.3);
    const playing = await videoTime(page);
    await expect.poll(() => videoTime(page)).toBeGreaterThan(playing + 0.3);
    expect(await video.evaluate((v: HTMLVideoElement) => v.paused)).toBe(false);

    // A line of the second part switches to that part at the line's time less the part's offset.
    await transcript.filter({ hasText: library.text }).click();
    await expect(partButtons[1]).toHaveAttribute("aria-pressed", "true");
    await expect(partButtons[0]).toHaveAttribute("aria-pressed", "false");
    await expect(video).toHaveAttribute("src", recording.server.url + second.video_url);
    const target = library.start - second.offset;
    await expect.poll(() => videoTime(page)).toBeGreaterThanOrEqual(target - 0.1);
    const landed = await videoTime(page);
    expect(landed).toBeLessThan(target + 1.5);
    await expect.poll(() => videoTime(page)).toBeGreaterThan(landed + 0.2);

    // Captions follow the playing line over the video.
    await page.getByRole("button", { name: "Captions" }).click();
    const overlay = page.getByTestId("caption-overlay");
    await expect(overlay).toBeVisible();
    await expect(overlay).toHaveText(`[${library.speaker}] ${library.text}`);
    await expect(transcript.filter({ hasText: library.text })).toHaveAttribute("aria-current", "true");
    const box = await video.boundingBox();
    const over = await overlay.boundingBox();
    expect(box && over && over.y > box.y && over.y + over.height < box.y + box.height).toBe(true);

    // The caption file downloads and the viewer stays where it is.
    const viewerUrl = page.url();
    const downloading = page.waitForEvent("download");
    await page.getByRole("link", { name: "VTT" }).click();
    const download = await downloading;
    expect(download.suggestedFilename()).toMatch(/\.vtt$/);
    const vtt = readFileSync((await download.path()) ?? "", "utf8");
    expect(vtt.startsWith("WEBVTT")).toBe(true);
    // Long cues wrap; every line of the transcript is there, in order, with its voice.
    const cues = vtt.replace(/\s+/g, " ");
    let from = 0;
    for (const line of recording.lines) {
      const at = cues.indexOf(`<v ${line.speaker}>${line.text}`, from);
      expect(at, `${line.text} in ${vtt}`).toBeGreaterThan(from - 1);
      from = at + 1;
    }
    expect(page.url()).toBe(viewerUrl);
    await expect(page.getByRole("heading", { level: 1, name: MEETING_TITLE })).toBeVisible();
    await expect(partButtons[1]).toHaveAttribute("aria-pressed", "true");
  });
});
