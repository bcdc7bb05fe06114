// An editor reviews one segment of a real editorial document through the production UI:
// playback, waveform seeking, speeds and hotkeys; line edits with autosave, split, delete and
// add; speaker assignment from a profile; index points and annotations; submitting; and the
// same segment opened read-only by someone else.

import type { Locator, Page } from "@playwright/test";
import { createEditorialFixture, type EditorialFixture } from "./editorDocument";
import { expect, test as base } from "./fixtures";

const test = base.extend<object, { editorial: EditorialFixture }>({
  editorial: [
    async ({}, use) => {
      const fixture = await createEditorialFixture();
      await use(fixture);
      await fixture.dispose();
    },
    { scope: "worker", timeout: 120_000 },
  ],
});

const EDITOR = "Ines Varga";
const OTHER_EDITOR = "Oskar Lind";

const video = (page: Page) => page.getByTestId("segment-video");
const media = <T,>(page: Page, read: (v: HTMLVideoElement) => T) => video(page).evaluate(read);
const cards = (page: Page) => page.getByTestId("line-card");
const text = (card: Locator) => card.getByLabel("Text");

async function openDocument(page: Page, fixture: EditorialFixture, name: string) {
  await page.locator("aside").getByRole("button", { name: "Editorial" }).click();
  await page.getByPlaceholder("Enter your name to claim segments...").fill(name);
  await page.getByRole("button", { name: fixture.documentName }).click();
  await expect(page.getByRole("heading", { level: 1, name: fixture.documentName })).toBeVisible();
}

const segmentRow = (page: Page, filename: string) => page.getByRole("listitem").filter({ hasText: filename });

/** Pauses the video at `seconds` and waits until the element stands there. */
async function standAt(page: Page, seconds: number) {
  await video(page).evaluate(async (element, at) => {
    const v = element as HTMLVideoElement;
    v.pause();
    v.currentTime = at;
    if (v.seeking) await new Promise((done) => v.addEventListener("seeked", done, { once: true }));
  }, seconds);
}

async function serverLines(fixture: EditorialFixture, filename: string) {
  const segment = (await fixture.segments()).find((s) => s.original_filename === filename);
  return segment?.transcript_segments.map(({ speaker, text }) => ({ speaker, text }));
}

test.describe("the segment editor", () => {
  test.describe.configure({ timeout: 110_000 });

  test("reviews a claimed segment end to end", async ({ page, ui, editorial, connectTo }) => {
    const saves: string[] = [];
    page.on("request", (request) => {
      if (request.method() === "POST" && /\/save-edit$/.test(request.url())) saves.push(request.postData() ?? "");
    });
    // The clock runs on its own, but the autosave delay can be jumped over.
    await page.clock.install();
    await page.goto(ui + "/");
    await connectTo(page, editorial.server.url);
    await openDocument(page, editorial, EDITOR);

    await segmentRow(page, "part1.webm").getByRole("button", { name: "Grab" }).click();
    await segmentRow(page, "part1.webm").getByRole("button", { name: "Review" }).click();
    await expect(page.getByRole("heading", { level: 1, name: "part1.webm" })).toBeVisible();
    await expect(page.getByText("Segment 1", { exact: true })).toBeVisible();
    await expect(page.getByRole("heading", { name: "Transcript (2 segments)" })).toBeVisible();
    // What the recogniser heard varies with the synthesised voice; the editor shows the server's words.
    const heard = (await serverLines(editorial, "part1.webm"))![0].text;
    expect(heard).toMatch(/come to/);
    await expect(text(cards(page).first())).toHaveValue(heard);

    await test.step("plays, seeks by the waveform, and changes speed", async () => {
      await expect.poll(() => media(page, (v) => v.readyState)).toBeGreaterThanOrEqual(1);
      const duration = await media(page, (v) => v.duration);
      expect(duration).toBeGreaterThan(6);
      // Space on the page (not in a field) plays; the element's clock moves on.
      await page.getByRole("heading", { level: 1, name: "part1.webm" }).click();
      await page.keyboard.press("Space");
      await expect.poll(() => media(page, (v) => v.currentTime), { timeout: 15_000 }).toBeGreaterThan(0.4);
      await page.keyboard.press("Space");
      await expect.poll(() => media(page, (v) => v.paused)).toBe(true);

      const waveform = page.getByTestId("waveform");
      await expect(waveform).toBeVisible();
      const box = (await waveform.boundingBox())!;
      await page.mouse.click(box.x + box.width * 0.75, box.y + box.height / 2);
      await expect
        .poll(() => media(page, (v) => v.currentTime))
        .toBeGreaterThan(duration * 0.75 - 0.3);
      const seekedTo = await media(page, (v) => v.currentTime);
      expect(seekedTo).toBeLessThanOrEqual(duration);

      const speed = page.getByLabel("Playback speed");
      await expect(speed.locator("option")).toHaveText(["0.5x", "0.75x", "1x", "1.25x", "1.5x", "2x", "2.5x", "3x"]);
      for (const [label, rate] of [["2x", 2], ["0.5x", 0.5], ["1.25x", 1.25]] as const) {
        await speed.selectOption({ label });
        await expect.poll(() => media(page, (v) => v.playbackRate)).toBe(rate);
      }
      await speed.selectOption({ label: "1x" });
    });

    await test.step("F3 and F4 step five seconds; Space in a text area types a blank", async () => {
      await standAt(page, 6);
      await page.getByRole("heading", { level: 1, name: "part1.webm" }).click();
      await page.keyboard.press("F3");
      await expect.poll(() => media(page, (v) => v.currentTime)).toBeCloseTo(1, 1);
      await page.keyboard.press("F4");
      await expect.poll(() => media(page, (v) => v.currentTime)).toBeCloseTo(6, 1);

      const first = text(cards(page).first());
      await first.click();
      await first.press("End");
      await first.press("Space");
      await expect(first).toHaveValue(heard + " ");
      expect(await media(page, (v) => v.paused)).toBe(true);
      expect(await media(page, (v) => v.currentTime)).toBeCloseTo(6, 1);
    });

    await test.step("an edit is saved ten seconds after it was made", async () => {
      const first = text(cards(page).first());
      await first.fill("The harbour board will now come to order.");
      await expect(page.getByText("Unsaved changes")).toBeVisible();
      await page.clock.fastForward(8_000);
      // Give a premature save every chance to show itself.
      await page.waitForTimeout(300);
      expect(saves).toHaveLength(0);
      await page.clock.fastForward(2_500);
      await expect(page.getByText("All changes saved")).toBeVisible();
      expect(saves).toHaveLength(1);
      await expect.poll(() => serverLines(editorial, "part1.webm")).toEqual([
        { speaker: "SPEAKER_00", text: "The harbour board will now come to order." },
        { speaker: "SPEAKER_00", text: "roll call please" },
      ]);
    });

    await test.step("Ctrl+S inside a line saves at once", async () => {
      const second = text(cards(page).nth(1));
      await second.fill("Roll call, please.");
      await expect(page.getByText("Unsaved changes")).toBeVisible();
      await second.press("Control+s");
      await expect(page.getByText("All changes saved")).toBeVisible();
      expect(saves).toHaveLength(2);
      await expect.poll(() => serverLines(editorial, "part1.webm")).toEqual([
        { speaker: "SPEAKER_00", text: "The harbour board will now come to order." },
        { speaker: "SPEAKER_00", text: "Roll call, please." },
      ]);
    });

    await test.step("lines are split, deleted and added", async () => {
      const first = cards(page).first();
      await first.hover();
      await first.getByTitle("Split segment").click();
      await expect(page.getByRole("heading", { name: "Transcript (3 segments)" })).toBeVisible();
      await expect(text(cards(page).nth(0))).toHaveValue("The harbour board will");
      await expect(text(cards(page).nth(1))).toHaveValue("now come to order.");

      const last = cards(page).nth(2);
      await last.hover();
      await last.getByTitle("Delete segment").click();
      await expect(page.getByRole("heading", { name: "Transcript (2 segments)" })).toBeVisible();
      await expect(page.getByText("Roll call, please.")).toHaveCount(0);

      await page.getByRole("button", { name: "Add Segment" }).click();
      await expect(page.getByRole("heading", { name: "Transcript (3 segments)" })).toBeVisible();
      await expect(text(cards(page).nth(2))).toHaveValue("");
      await text(cards(page).nth(2)).fill("Roll call, please.");
    });

    await test.step("speakers are assigned from the profiles", async () => {
      await page.getByRole("main").getByRole("button", { name: "Speakers", exact: true }).click();
      const panel = page.getByTestId("speaker-assignment");
      await expect(panel.getByRole("heading", { name: "Speaker Assignment" })).toBeVisible();
      await expect(panel.getByText("1 profile available")).toBeVisible();
      await expect(panel.getByTestId("speaker-row")).toHaveText([/SPEAKER_00\(3 segments\)/]);
      await panel.getByLabel("Assign SPEAKER_00").selectOption({ label: editorial.profileName });
      await expect(panel.getByTestId("speaker-row")).toHaveText([new RegExp(`${editorial.profileName}\\(3 segments\\)`)]);
      for (let i = 0; i < 3; i++) await expect(cards(page).nth(i).getByLabel("Speaker")).toHaveValue(editorial.profileName);

      // The line's own field offers the profiles as it is typed into.
      const speaker = cards(page).nth(2).getByLabel("Speaker");
      await speaker.fill("Guest");
      await expect(cards(page).nth(2).getByText("No matching profiles")).toBeVisible();
      await speaker.fill("mar");
      await cards(page).nth(2).getByRole("option", { name: `${editorial.profileName} (1 samples)` }).click();
      await expect(speaker).toHaveValue(editorial.profileName);

      await page.getByRole("button", { name: "Save", exact: true }).click();
      await expect(page.getByText("All changes saved")).toBeVisible();
      await expect.poll(() => serverLines(editorial, "part1.webm")).toEqual([
        { speaker: editorial.profileName, text: "The harbour board will" },
        { speaker: editorial.profileName, text: "now come to order." },
        { speaker: editorial.profileName, text: "Roll call, please." },
      ]);
    });

    await test.step("index points are added at the playhead and seek back to it", async () => {
      await page.getByRole("main").getByRole("button", { name: "Index", exact: true }).click();
      const panel = page
        .locator("div")
        .filter({ has: page.getByRole("heading", { name: "Index Points" }) })
        .filter({ has: page.getByLabel("Category") })
        .last();
      await standAt(page, 2);
      await panel.getByLabel("Category").selectOption("motion");
      await panel.getByPlaceholder("Label...").fill("Call to order");
      await panel.getByRole("button", { name: "Add index point" }).click();
      await expect(panel.getByText("1 points")).toBeVisible();
      await standAt(page, 5);
      await panel.getByPlaceholder("Label...").fill("Roll call");
      await panel.getByPlaceholder("Label...").press("Enter");
      await expect(panel.getByText("2 points")).toBeVisible();
      const points = panel.getByTestId("index-point");
      await expect(points.filter({ hasText: "Call to order" })).toContainText("motion");

      await points.filter({ hasText: "Call to order" }).click();
      await expect.poll(() => media(page, (v) => v.currentTime)).toBeGreaterThanOrEqual(2);
      expect(await media(page, (v) => v.currentTime)).toBeLessThan(4.5);
      await standAt(page, 0);

      const stored = (await (
        await fetch(`${editorial.server.url}/api/index-points?document_id=${editorial.documentId}`)
      ).json()) as { label: string; category: string; video_timestamp: number; created_by: string }[];
      const byLabel = Object.fromEntries(stored.map((p) => [p.label, p]));
      expect(byLabel["Call to order"]).toMatchObject({ category: "motion", created_by: EDITOR });
      expect(byLabel["Call to order"].video_timestamp).toBeCloseTo(2, 1);
      expect(byLabel["Roll call"].video_timestamp).toBeCloseTo(5, 1);
    });

    await test.step("annotations are added once each and one is resolved", async () => {
      await page.getByRole("main").getByRole("button", { name: "Annotations", exact: true }).click();
      await expect(page.getByText("0 annotations")).toBeVisible();
      const strip = page
        .locator("div")
        .filter({ has: page.getByTestId("annotation-strip") })
        .filter({ has: page.getByRole("button", { name: "+ Add" }) })
        .last();
      await standAt(page, 3);
      await strip.getByRole("button", { name: "+ Add" }).click();
      await strip.getByLabel("Annotation type").selectOption("question");
      await strip.getByPlaceholder("Label...").fill("Who seconded?");
      // A double click must still create one.
      await strip.getByRole("button", { name: "Add", exact: true }).dblclick();
      await expect(page.getByText("1 annotations")).toBeVisible();
      await strip.getByRole("button", { name: "+ Add" }).click();
      // A slow reply leaves room for a repeated Enter while the first creation runs.
      await page.route("**/api/annotations", async (route) => {
        if (route.request().method() === "POST") await new Promise((wait) => setTimeout(wait, 500));
        await route.continue();
      });
      await strip.getByPlaceholder("Label...").fill("Check the pier name");
      await strip.getByPlaceholder("Label...").press("Enter");
      await strip.getByPlaceholder("Label...").press("Enter");
      await expect(page.getByText("2 annotations")).toBeVisible();
      await page.unroute("**/api/annotations");
      await expect(page.getByTestId("annotation-marker")).toHaveCount(2);

      const rows = page.getByTestId("annotation-row");
      await expect(rows).toHaveCount(2);
      const question = rows.filter({ hasText: "Who seconded?" });
      await expect(question).toContainText("0:03");
      await question.hover();
      await question.getByRole("button", { name: "Resolve annotation" }).click();
      await expect(rows).toHaveCount(1);
      await expect(rows).toContainText("Check the pier name");
      // A resolved one keeps its marker.
      await expect(page.getByText("2 annotations")).toBeVisible();

      const url = `${editorial.server.url}/api/annotations?document_id=${editorial.documentId}`;
      const all = (await (await fetch(url)).json()) as { label: string; resolved: boolean; annotation_type: string }[];
      expect(all.map((a) => [a.label, a.annotation_type, a.resolved]).sort()).toEqual([
        ["Check the pier name", expect.any(String), false],
        ["Who seconded?", "question", true],
      ]);
      const open = (await (await fetch(`${url}&resolved=false`)).json()) as { label: string }[];
      expect(open.map((a) => a.label)).toEqual(["Check the pier name"]);

      // One at the strip's right end: its hover box is drawn whole, over what lies beside
      // the media box rather than cut off by it.
      const duration = await media(page, (v) => v.duration);
      await standAt(page, duration - 0.05);
      await strip.getByRole("button", { name: "+ Add" }).click();
      await strip.getByPlaceholder("Label...").fill("The clerk reads the next item aloud");
      await strip.getByRole("button", { name: "Add", exact: true }).click();
      await expect(page.getByTestId("annotation-marker")).toHaveCount(3);
      await page.getByTestId("annotation-marker").nth(2).hover();
      const hoverBox = page.getByRole("tooltip");
      await expect(hoverBox).toHaveText("The clerk reads the next item aloud");
      const shown = (await hoverBox.boundingBox())!;
      const viewport = page.viewportSize()!;
      expect(shown.x + shown.width, "the hover box's right edge").toBeLessThanOrEqual(viewport.width);
      expect(shown.y, "the hover box's top").toBeGreaterThanOrEqual(0);
      // Whole means drawn: its last pixels inside are its own, not the page's behind it.
      const onTop = await hoverBox.evaluate((element, at) => {
        const found = document.elementFromPoint(at.x, at.y);
        return found !== null && element.contains(found);
      }, { x: shown.x + shown.width - 3, y: shown.y + shown.height / 2 });
      expect(onTop, "the hover box's right end is drawn").toBe(true);
      await page.mouse.move(0, 0);
      await expect(hoverBox).toHaveCount(0);
    });

    await test.step("submitting lands back on the document with the segment reviewed", async () => {
      await page.getByRole("button", { name: "Submit Review" }).click();
      await expect(page.getByText("Review submitted successfully!")).toBeVisible();
      await page.clock.fastForward(1_600);
      await expect(page.getByRole("heading", { level: 1, name: editorial.documentName })).toBeVisible();
      await expect(segmentRow(page, "part1.webm")).toContainText("Reviewed");
      await expect(segmentRow(page, "part2.webm")).toContainText("Available");
      const reviewed = (await editorial.segments()).find((s) => s.original_filename === "part1.webm");
      expect(reviewed).toMatchObject({ status: "reviewed", reviewed_by: EDITOR });
      expect(reviewed!.transcript_segments.map((l) => l.text)).toEqual([
        "The harbour board will",
        "now come to order.",
        "Roll call, please.",
      ]);
    });

    await test.step("another editor sees the reviewed segment read-only", async () => {
      await page.getByRole("button", { name: "Back" }).click();
      await openDocument(page, editorial, OTHER_EDITOR);
      await segmentRow(page, "part1.webm").getByRole("button", { name: "View" }).click();
      await expect(page.getByRole("heading", { level: 1, name: "part1.webm" })).toBeVisible();
      await expect(cards(page)).toHaveCount(3);
      for (let i = 0; i < 3; i++) {
        await expect(text(cards(page).nth(i))).toBeDisabled();
        await expect(cards(page).nth(i).getByLabel("Speaker")).toBeDisabled();
        await expect(cards(page).nth(i).getByTitle("Split segment")).toHaveCount(0);
      }
      await expect(page.getByRole("button", { name: "Add Segment" })).toHaveCount(0);
      await expect(page.getByRole("button", { name: "Submit Review" })).toHaveCount(0);
      const before = saves.length;
      await page.getByRole("heading", { level: 1, name: "part1.webm" }).click();
      await page.keyboard.press("Control+s");
      await page.waitForTimeout(300);
      expect(saves).toHaveLength(before);
      const kept = (await editorial.segments()).find((s) => s.original_filename === "part1.webm");
      expect(kept).toMatchObject({ status: "reviewed", reviewed_by: EDITOR });
    });
  });
});

test.describe("the segment editor never drops an edit", () => {
  test.describe.configure({ timeout: 90_000 });

  test("on leaving, on a refused save, and while a submit finishes", async ({ page, ui, editorial, connectTo }) => {
    const api = (path: string) => fetch(`${editorial.server.url}${path}`, { method: "POST" });
    await page.clock.install();
    await page.goto(ui + "/");
    await connectTo(page, editorial.server.url);
    await openDocument(page, editorial, EDITOR);
    await segmentRow(page, "part2.webm").getByRole("button", { name: "Grab" }).click();
    const segmentId = (await editorial.segments()).find((s) => s.original_filename === "part2.webm")!.id;
    const heading = page.getByRole("heading", { level: 1, name: "part2.webm" });

    await test.step("leaving with an unsaved edit sends it first", async () => {
      await segmentRow(page, "part2.webm").getByRole("button", { name: "Review" }).click();
      await expect(heading).toBeVisible();
      await text(cards(page).first()).fill("Roll call, please.");
      await expect(page.getByText("Unsaved changes")).toBeVisible();
      await page.getByRole("button", { name: "Back" }).click();
      await expect(page.getByRole("heading", { level: 1, name: editorial.documentName })).toBeVisible();
      await expect.poll(async () => (await serverLines(editorial, "part2.webm"))?.[0].text).toBe("Roll call, please.");
    });

    await test.step("a save refused by the server keeps the edit and shows why", async () => {
      await segmentRow(page, "part2.webm").getByRole("button", { name: "Review" }).click();
      await expect(text(cards(page).first())).toHaveValue("Roll call, please.");
      // Behind the page, the claim passes to someone else.
      expect((await api(`/api/editorial/segments/${segmentId}/release?editor_name=${encodeURIComponent(EDITOR)}`)).ok).toBe(true);
      expect((await api(`/api/editorial/segments/${segmentId}/claim?editor_name=${encodeURIComponent(OTHER_EDITOR)}`)).ok).toBe(true);
      const second = text(cards(page).nth(1));
      await second.fill("The first item on the agenda is the repair of the north pier.");
      await page.getByRole("button", { name: "Save", exact: true }).click();
      await expect(page.getByText(`the segment is claimed by "${OTHER_EDITOR}"`)).toBeVisible();
      await expect(page.getByText("Unsaved changes")).toBeVisible();
      await expect(second).toHaveValue("The first item on the agenda is the repair of the north pier.");
      expect((await serverLines(editorial, "part2.webm"))?.[1].text).not.toContain("north pier.");

      expect((await api(`/api/editorial/segments/${segmentId}/release?editor_name=${encodeURIComponent(OTHER_EDITOR)}`)).ok).toBe(true);
      expect((await api(`/api/editorial/segments/${segmentId}/claim?editor_name=${encodeURIComponent(EDITOR)}`)).ok).toBe(true);
      await page.getByRole("button", { name: "Save", exact: true }).click();
      await expect(page.getByText("All changes saved")).toBeVisible();
      await expect.poll(async () => (await serverLines(editorial, "part2.webm"))?.[1].text).toBe(
        "The first item on the agenda is the repair of the north pier.",
      );
    });

    await test.step("an edit typed after submitting is saved before the page leaves", async () => {
      await page.getByRole("button", { name: "Submit Review" }).click();
      await expect(page.getByText("Review submitted successfully!")).toBeVisible();
      await text(cards(page).first()).fill("Roll call please, clerk.");
      await page.clock.fastForward(1_600);
      await expect(page.getByRole("heading", { level: 1, name: editorial.documentName })).toBeVisible();
      await expect(segmentRow(page, "part2.webm")).toContainText("Reviewed");
      await expect.poll(async () => (await serverLines(editorial, "part2.webm"))?.[0].text).toBe("Roll call please, clerk.");
    });
  });
});
