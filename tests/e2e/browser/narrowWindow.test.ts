// Long titles, names and messages at the smallest window the shell allows (800×600) and at a
// wide one: every control stays inside its panel and the window, badges keep one line, and
// placeholders are shown whole. The boxes are measured as the browser lays them out.

import type { Locator, Page } from "@playwright/test";
import { expect, test } from "./fixtures";

const SMALLEST = { width: 800, height: 600 };
const WIDE = { width: 1400, height: 900 };
const SHOTS = process.env.QUORVEL_SHOTS;

// A word far wider than the window: it cannot wrap at a blank.
const LONG_TITLE = "Haushaltsplanberatungsausschusssitzungsprotokollentwurfsgenehmigung".repeat(2);
const LONG_NAME = "Maximiliane".padEnd(100, "x");
const SHORT_NAME = "Ana";
const ONE_LINE = 24; // a badge of text-xs with its padding and border: 22 px

async function box(locator: Locator) {
  const found = await locator.boundingBox();
  expect(found, `${locator} has no box`).not.toBeNull();
  return found!;
}

/** `inner` lies inside `outer` (half a pixel of rounding allowed). */
async function expectInside(inner: Locator, outer: Locator | Page, what: string) {
  const a = await box(inner);
  const b = "viewportSize" in outer ? { x: 0, y: 0, ...outer.viewportSize()! } : await box(outer);
  const [right, outerRight] = [a.x + a.width, b.x + b.width];
  expect(a.x, `${what}: left edge ${a.x} left of ${b.x}`).toBeGreaterThanOrEqual(b.x - 0.5);
  expect(right, `${what}: right edge ${right} right of ${outerRight}`).toBeLessThanOrEqual(outerRight + 0.5);
}

/** Whether `text` in the field's font fits the field's content box. */
async function textFits(field: Locator, text: string) {
  return field.evaluate((element, shown) => {
    const style = getComputedStyle(element);
    const probe = document.createElement("span");
    probe.style.font = style.font;
    probe.style.whiteSpace = "pre";
    probe.textContent = shown;
    document.body.appendChild(probe);
    const needed = probe.getBoundingClientRect().width;
    probe.remove();
    // A select draws its arrow inside the box as well.
    const arrow = element.tagName === "SELECT" ? 20 : 0;
    const room = element.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - arrow;
    return { needed: Math.ceil(needed), room: Math.floor(room) };
  }, text);
}

async function shot(page: Page, name: string) {
  if (SHOTS) await page.screenshot({ path: `${SHOTS}/${name}.png` });
}

async function openAt(page: Page, ui: string, serverUrl: string, path: string) {
  await page.addInitScript((url) => {
    localStorage.setItem("quorvel", JSON.stringify({ state: { serverUrl: url }, version: 0 }));
  }, serverUrl);
  await page.goto(ui + path);
}

async function send(serverUrl: string, method: string, path: string, body?: unknown) {
  const reply = await fetch(serverUrl + path, {
    method,
    headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  expect(reply.ok, `${method} ${path}: HTTP ${reply.status}`).toBe(true);
  const text = await reply.text();
  return text === "" ? undefined : JSON.parse(text);
}

function lines(speaker: string) {
  const words = "Die Sitzung wird eröffnet und der Haushalt des kommenden Jahres beraten. ".repeat(4);
  return [
    { start: 0, end: 4, speaker, text: words },
    { start: 4, end: 6, speaker, text: "Kurz." },
    // Begins in a right-to-left script.
    { start: 6, end: 9, speaker, text: "שלום." },
  ];
}

/** The right-to-left line's text ends at the right of its box and starts well inside it. */
async function expectRightAligned(text: Locator) {
  const { left, right, boxLeft, boxRight } = await text.evaluate((element) => {
    const range = document.createRange();
    range.selectNodeContents(element);
    const shown = range.getBoundingClientRect();
    const own = element.getBoundingClientRect();
    const style = getComputedStyle(element);
    return {
      left: shown.left,
      right: shown.right,
      boxLeft: own.left + parseFloat(style.paddingLeft),
      boxRight: own.right - parseFloat(style.paddingRight),
    };
  });
  expect(Math.abs(boxRight - right), `text ends at ${right}, its box at ${boxRight}`).toBeLessThanOrEqual(2);
  expect(left - boxLeft, `text starts at ${left}, its box at ${boxLeft}`).toBeGreaterThan(10);
}

/** Every badge is one line high, at the top of its line, and inside it. */
async function expectOneLineBadges(rows: Locator, badgeOf: (row: Locator) => Locator) {
  const count = await rows.count();
  expect(count).toBeGreaterThan(0);
  for (let i = 0; i < count; i++) {
    const row = rows.nth(i);
    const badge = badgeOf(row);
    const [b, r] = [await box(badge), await box(row)];
    expect(b.height, `badge of line ${i} is ${b.width}×${b.height}`).toBeLessThanOrEqual(ONE_LINE);
    expect(b.y - r.y, `badge of line ${i} sits ${b.y - r.y} px below the line's top`).toBeLessThanOrEqual(8);
    await expectInside(badge, row, `badge of line ${i}`);
  }
}

for (const size of [SMALLEST, WIDE]) {
  for (const speaker of [SHORT_NAME, LONG_NAME]) {
    const name = `${size.width}x${size.height}, ${speaker.length}-character speaker`;

    test(`results page at ${name}: one-line badges, enrolment row inside its panel`, async ({ page, ui, server }) => {
      await page.setViewportSize(size);
      const job = {
        id: "job-wide",
        status: "complete",
        original_filename: "Gemeinderat.wav",
        file_size: 1,
        model: "base",
        created_at: "2024-03-05T10:00:00Z",
        updated_at: "2024-03-05T10:00:00Z",
        completed_at: "2024-03-05T10:01:00Z",
      };
      const result = { duration: 9, segments: lines(speaker), speakers: [speaker], output_files: { txt: "Gemeinderat.txt" } };
      await page.route(`${server.url}/api/jobs`, (route) => route.fulfill({ json: [job] }));
      await page.route(`${server.url}/api/jobs/job-wide/result`, (route) => route.fulfill({ json: result }));
      await openAt(page, ui, server.url, "/results/job-wide");
      const rows = page.getByTestId("transcript-line");
      await expect(rows).toHaveCount(3);

      await expectOneLineBadges(rows, (row) => row.getByTestId("speaker-badge"));
      await expect(rows.first().getByTestId("speaker-badge")).toHaveAttribute("title", speaker);
      await expectRightAligned(rows.nth(2).locator("[dir=auto]"));

      await page.getByRole("button", { name: `Save voice profile of ${speaker}` }).click();
      const panel = page.getByTestId("enroll-panel");
      for (const control of [
        panel.getByLabel("Profile name"),
        panel.getByRole("button", { name: "Save", exact: true }),
        panel.getByRole("button", { name: "Cancel" }),
      ]) {
        await expectInside(control, panel, `${await control.textContent()} in the enrolment panel`);
      }
      await expectInside(panel, page, "the enrolment panel");
      await shot(page, `results-${size.width}-${speaker.length}`);
    });

    test(`archive viewer at ${name}: one-line speakers, heading and attendees whole`, async ({ page, ui, server }) => {
      await page.setViewportSize(size);
      const meeting = await send(server.url, "POST", "/api/meetings", {
        title: LONG_TITLE,
        meeting_type: "regular",
        body_name: "City Council",
      });
      await send(server.url, "POST", `/api/meetings/${meeting.id}/attendees`, { name: LONG_NAME, role: "chair" });
      await send(server.url, "POST", `/api/meetings/${meeting.id}/publish`);
      await page.route(`${server.url}/api/archive/meetings/${meeting.id}/transcript`, (route) =>
        route.fulfill({ json: { segments: lines(speaker) } }),
      );
      await openAt(page, ui, server.url, `/archive/${meeting.id}`);
      const heading = page.getByRole("heading", { level: 1, name: LONG_TITLE });
      await expect(heading).toHaveText(LONG_TITLE);
      await expectInside(heading, page, "the viewer's heading");

      const rows = page.getByTestId("archive-line");
      await expect(rows).toHaveCount(3);
      await expectOneLineBadges(rows, (row) => row.locator("span").nth(1));
      await expectRightAligned(rows.nth(2).locator("[dir=auto]"));

      const attendee = page.getByTestId("archive-attendee");
      const role = attendee.getByText("(Chair)");
      await expectInside(role, attendee, "the attendee's role");
      const cut = await role.evaluate((element) => element.scrollWidth > element.clientWidth);
      expect(cut, "the role is cut").toBe(false);
      await expect(attendee.getByTitle(LONG_NAME)).toBeVisible();
      await shot(page, `archive-${size.width}-${speaker.length}`);
    });
  }
}

test.describe("meeting pages at 800×600", () => {
  test.use({ viewport: SMALLEST });

  test("a title without blanks keeps Publish, Unpublish and Delete in the window", async ({ page, ui, server }) => {
    const meeting = await send(server.url, "POST", "/api/meetings", { title: LONG_TITLE, meeting_type: "regular" });
    await openAt(page, ui, server.url, `/meetings/${meeting.id}`);
    const heading = page.getByRole("heading", { level: 1, name: LONG_TITLE });
    await expect(heading).toHaveText(LONG_TITLE);
    for (const label of ["Publish", "Unpublish"]) {
      const button = page.getByRole("button", { name: label, exact: true });
      await expectInside(button, page, label);
      await expectInside(page.getByRole("button", { name: "Delete meeting" }), page, "Delete");
      await expectInside(heading, page, "the heading");
      await shot(page, `meeting-${label}`);
      await button.click();
    }
    await expect(page.getByRole("button", { name: "Publish", exact: true })).toBeVisible();
  });

  test("the motion form shows its placeholders whole", async ({ page, ui, server }) => {
    const meeting = await send(server.url, "POST", "/api/meetings", { title: "Council", meeting_type: "regular" });
    await openAt(page, ui, server.url, `/meetings/${meeting.id}/voting`);
    await expect(page.getByRole("heading", { name: "Voting Panel" })).toBeVisible();
    const fields: [Locator, string][] = [
      [page.getByPlaceholder("Motion text..."), "Motion text..."],
      [page.getByLabel("Agenda item"), "No agenda item"],
      [page.getByPlaceholder("Moved by"), "Moved by"],
      [page.getByPlaceholder("Seconded by"), "Seconded by"],
    ];
    for (const [field, text] of fields) {
      const { needed, room } = await textFits(field, text);
      expect(needed, `"${text}" needs ${needed} px in ${room} px`).toBeLessThanOrEqual(room);
      await expectInside(field, page, text);
    }
    await expectInside(page.getByRole("button", { name: "Create Motion" }), page, "Create Motion");
    await shot(page, "voting");
  });

  test("the watch form's Save keeps one line beside a long refusal", async ({ page, ui, server }) => {
    await openAt(page, ui, server.url, "/settings");
    const panel = page.locator("section").filter({ has: page.getByRole("heading", { name: "Watch Folder", exact: true }) });
    const save = panel.getByRole("button", { name: "Save Watch Folder Settings" });
    await panel.getByPlaceholder("C:\\Watch\\Input").fill("/" + "nowhere-near-the-root/".repeat(8) + "in");
    const before = await box(save);
    await save.click();
    const refusal = panel.locator(".text-red-400");
    await expect(refusal).toHaveText(/\S/);
    await save.scrollIntoViewIfNeeded();
    const after = await box(save);
    expect(after.height, `Save is ${after.height} px high beside the refusal, ${before.height} px without`).toBe(before.height);
    await expectInside(save, panel, "Save");
    await expectInside(refusal, panel, "the refusal");
    await shot(page, "watch");
  });
});

/** Neither the window nor the page's scrolling box scrolls sideways. */
async function expectNoSidewaysScroll(page: Page, what: string) {
  for (const box of [page.locator("html"), page.getByRole("main")]) {
    const { scroll, client } = await box.evaluate((element) => ({ scroll: element.scrollWidth, client: element.clientWidth }));
    expect(scroll, `${what}: ${await box.evaluate((e) => e.tagName)} is ${scroll} px wide in ${client} px`).toBeLessThanOrEqual(client);
  }
}

/** The element shows all of its own text: nothing cut off at its end, and on one line. */
async function expectWholeOnOneLine(element: Locator, what: string) {
  const { scroll, client, lines } = await element.evaluate((e) => {
    // The lines of its text alone: an icon beside it sits on its own top.
    const tops = new Set<number>();
    const walker = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
    for (let text = walker.nextNode(); text; text = walker.nextNode()) {
      const range = document.createRange();
      range.selectNodeContents(text);
      for (const r of range.getClientRects()) if (r.width > 0) tops.add(Math.round(r.bottom));
    }
    return { scroll: e.scrollWidth, client: e.clientWidth, lines: tops.size };
  });
  expect(scroll, `${what} needs ${scroll} px and has ${client}`).toBeLessThanOrEqual(client);
  expect(lines, `${what} takes ${lines} lines`).toBe(1);
}

test.describe("at 800×600 nothing scrolls sideways and no label is cut", () => {
  test.use({ viewport: SMALLEST });

  test("Generate Minutes keeps its buttons and the file name inside the panel", async ({ page, ui, server }) => {
    const meeting = await send(server.url, "POST", "/api/meetings", {
      title: "Regular Council Meeting of the Harbour Board",
      meeting_type: "regular",
      scheduled_start: "2026-12-09T19:00:00",
    });
    await openAt(page, ui, server.url, `/meetings/${meeting.id}/minutes`);
    await expect(page.getByRole("heading", { name: "Generate Minutes" })).toBeVisible();
    const generate = page.getByRole("button", { name: "Generate", exact: true });
    const panel = page.locator("div.rounded-xl").filter({ has: generate });
    await expectInside(generate, panel, "Generate");
    await expectInside(page.getByRole("button", { name: "Preview" }), panel, "Preview");
    await expectWholeOnOneLine(generate, "Generate");
    await expectNoSidewaysScroll(page, "Generate Minutes");
    await generate.click();
    const done = panel.getByText(/Minutes generated: minutes-/);
    await expect(done).toBeVisible();
    await expectInside(done, panel, "the generated file's name");
    await expectInside(panel.getByRole("link", { name: "Download" }).or(panel.getByRole("button", { name: "Download" })), panel, "Download");
    await expectNoSidewaysScroll(page, "Generate Minutes with a file");
    await shot(page, "generate-minutes");
  });

  test("a result's title stays whole beside five download buttons", async ({ page, ui, server }) => {
    const title = "twovoices-council-meeting.wav";
    const job = {
      id: "job-five",
      status: "complete",
      original_filename: title,
      file_size: 1,
      model: "base",
      created_at: "2026-12-09T19:00:00Z",
      updated_at: "2026-12-09T19:00:00Z",
      completed_at: "2026-12-09T19:01:00Z",
    };
    const output_files = Object.fromEntries(["txt", "srt", "vtt", "json", "docx"].map((f) => [f, `twovoices.${f}`]));
    const result = { duration: 9, segments: lines(SHORT_NAME), speakers: [SHORT_NAME], output_files };
    await page.route(`${server.url}/api/jobs`, (route) => route.fulfill({ json: [job] }));
    await page.route(`${server.url}/api/jobs/job-five/result`, (route) => route.fulfill({ json: result }));
    await openAt(page, ui, server.url, "/results/job-five");
    const heading = page.getByRole("heading", { level: 1, name: title });
    await expect(heading).toBeVisible();
    await expectWholeOnOneLine(heading, "the result's title");
    for (const format of Object.keys(output_files)) {
      await expectInside(page.getByRole("button", { name: `.${format}`, exact: true }), page, `.${format}`);
    }
    await expectNoSidewaysScroll(page, "the result");
    await shot(page, "result-five-downloads");
  });

  test("the meeting's tabs keep their labels on one line", async ({ page, ui, server }) => {
    const meeting = await send(server.url, "POST", "/api/meetings", { title: "Council", meeting_type: "regular" });
    await openAt(page, ui, server.url, `/meetings/${meeting.id}`);
    const tabs = page.getByRole("tab");
    await expect(tabs).toHaveCount(5);
    for (let i = 0; i < 5; i++) {
      const tab = tabs.nth(i);
      const label = (await tab.textContent()) ?? "";
      await expectWholeOnOneLine(tab, `the tab "${label}"`);
      await expectInside(tab, page, `the tab "${label}"`);
    }
    await expectNoSidewaysScroll(page, "the meeting");
    await shot(page, "meeting-tabs");
  });
});

for (const [size, columns] of [
  [SMALLEST, 2],
  [WIDE, 4],
] as const) {
  test(`the search filters at ${size.width}x${size.height} use ${columns} columns and show their texts whole`, async ({ page, ui, server }) => {
    await page.setViewportSize(size);
    await openAt(page, ui, server.url, "/search");
    await page.getByRole("button", { name: "Filters" }).click();
    const fields: [Locator, string][] = [
      [page.getByLabel("Speaker"), "All speakers"],
      // The date fields draw their calendar button inside as a select draws its arrow.
      [page.getByLabel("From Date"), "mm/dd/yyyy"],
      [page.getByLabel("To Date"), "mm/dd/yyyy"],
      [page.getByLabel("Category"), "Any category"],
    ];
    const tops = new Set<number>();
    for (const [field, text] of fields) {
      const { needed, room } = await textFits(field, text);
      const arrow = (await field.getAttribute("type")) === "date" ? 20 : 0;
      expect(needed + arrow, `"${text}" needs ${needed + arrow} px in ${room} px`).toBeLessThanOrEqual(room);
      tops.add(Math.round((await box(field)).y));
    }
    expect(fields.length / tops.size, "fields in a row").toBe(columns);
    await expectNoSidewaysScroll(page, "the search page");
    await shot(page, `search-filters-${size.width}`);
  });
}
