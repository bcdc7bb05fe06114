// A clerk runs one meeting through the production UI against a real server: attendees,
// agenda, roll call with quorum, motions and votes, minutes of every kind and format,
// publishing and deleting.

import { readFileSync } from "node:fs";
import type { Page } from "@playwright/test";
import { expect, test } from "./fixtures";

const PEOPLE = [
  { name: "Ada Lovelace", attendance: "Present" },
  { name: "Zoë Ångström", attendance: "Late" },
  { name: "王小明", attendance: "Absent" },
];

async function backToMeeting(page: Page, title: string) {
  await page.getByRole("button", { name: "Back" }).click();
  await expect(page.getByRole("heading", { level: 1, name: title })).toBeVisible();
}

test.describe("a meeting through the UI", () => {
  test.describe.configure({ timeout: 180_000 });

  test("is created, kept, voted on, minuted, published and deleted", async ({ page, ui, server, connectTo }) => {
    const title = "Council Regular Meeting";
    await page.goto(ui + "/");
    await connectTo(page, server.url);
    await page.locator("aside").getByRole("button", { name: "Meetings" }).click();
    await expect(page.getByText("No meetings yet. Create one to get started.")).toBeVisible();

    await page.getByRole("button", { name: "New Meeting" }).click();
    await page.getByPlaceholder("City Council Regular Meeting").fill(title);
    await page.getByPlaceholder("City Council", { exact: true }).fill("City Council");
    await page.getByRole("button", { name: "Create", exact: true }).click();
    await expect(page.getByRole("heading", { level: 1, name: title })).toBeVisible();
    await expect(page.getByText("draft", { exact: true })).toBeVisible();

    await page.getByRole("tab", { name: "Attendees (0)" }).click();
    for (const { name } of PEOPLE) {
      await page.getByPlaceholder("Attendee name...").fill(name);
      await page.getByRole("button", { name: "Add", exact: true }).click();
      await expect(page.getByRole("listitem").filter({ hasText: name })).toBeVisible();
    }
    await expect(page.getByRole("tab", { name: "Attendees (3)" })).toBeVisible();

    await page.getByRole("tab", { name: "Agenda (0)" }).click();
    for (const item of ["Budget adoption", "Park renovation"]) {
      await page.getByPlaceholder("Agenda item title...").fill(item);
      await page.getByPlaceholder("Agenda item title...").press("Enter");
      await expect(page.getByRole("listitem").filter({ hasText: item })).toBeVisible();
    }
    await expect(page.getByRole("tab", { name: "Agenda (2)" })).toBeVisible();

    // Roll call: two of three count as present, which is a quorum.
    await page.getByRole("tab", { name: "Attendees (3)" }).click();
    await page.getByRole("button", { name: "Take Roll Call" }).click();
    await expect(page.getByText("0 of 3 present")).toBeVisible();
    await expect(page.getByText("Quorum: No")).toBeVisible();
    for (const { name, attendance } of PEOPLE) {
      await page.getByRole("group", { name: `Attendance of ${name}` }).getByRole("button", { name: attendance }).click();
    }
    await expect(page.getByText("2 of 3 present")).toBeVisible();
    await expect(page.getByText("Quorum: Yes")).toBeVisible();
    await page.getByRole("button", { name: "Save Roll Call" }).click();
    await expect(page.getByText("Saved", { exact: true })).toBeVisible();
    await page.reload();
    await expect(page.getByText("2 of 3 present")).toBeVisible();
    await backToMeeting(page, title);

    // Voting: the present and late attendees vote; a majority passes, a tie fails.
    await page.getByRole("tab", { name: "Motions & Votes" }).click();
    await page.getByRole("button", { name: "Open Voting Panel" }).click();
    await expect(page.getByRole("heading", { name: "Voting Panel" })).toBeVisible();
    const motions = [
      { text: "Adopt the budget as presented", votes: ["Yea", "Yea"], outcome: "Passed" },
      { text: "Close the park for a year", votes: ["Yea", "Nay"], outcome: "Failed" },
    ];
    for (const motion of motions) {
      await page.getByPlaceholder("Motion text...").fill(motion.text);
      await page.getByLabel("Agenda item").selectOption({ label: "Budget adoption" });
      await page.getByPlaceholder("Moved by").fill("Ada Lovelace");
      await page.getByPlaceholder("Seconded by").fill("Zoë Ångström");
      await page.getByRole("button", { name: "Create Motion" }).click();
      const button = page.getByRole("button", { name: new RegExp(motion.text) });
      await expect(button).toHaveAttribute("aria-pressed", "true");
      await expect(page.getByRole("group", { name: /^Vote of / })).toHaveCount(2);
      await page.getByRole("group", { name: "Vote of Ada Lovelace" }).getByRole("button", { name: motion.votes[0] }).click();
      await page.getByRole("group", { name: "Vote of Zoë Ångström" }).getByRole("button", { name: motion.votes[1] }).click();
      await page.getByRole("button", { name: "Record Votes" }).click();
      await expect(button).toContainText(`${motion.outcome} by Ada Lovelace`);
    }
    // The stored votes come back when a motion is selected again.
    await page.getByRole("button", { name: /Adopt the budget/ }).click();
    await expect(page.getByText("Yea: 2")).toBeVisible();
    await backToMeeting(page, title);

    // Minutes: a preview of every kind, then every format downloaded while the page stays.
    await page.getByRole("tab", { name: "Minutes" }).click();
    await page.getByRole("button", { name: "Generate Minutes" }).click();
    await expect(page.getByRole("heading", { name: "Generate Minutes" })).toBeVisible();
    const minutesUrl = page.url();
    const template = page.getByLabel("Template");
    for (const type of ["verbatim", "summary", "action_item"]) {
      const value = await template.locator("option", { hasText: `(${type})` }).first().getAttribute("value");
      await template.selectOption(value ?? "");
      await page.getByRole("button", { name: "Preview" }).click();
      const preview = page.getByRole("article", { name: "Minutes preview" });
      await expect(preview.getByRole("heading", { name: title })).toBeVisible();
      await expect(preview.getByText("Result: PASSED (Yea: 2, Nay: 0, Abstain: 0)")).toBeVisible();
      await expect(preview.getByText("Result: FAILED (Yea: 1, Nay: 1, Abstain: 0)")).toBeVisible();
    }
    await template.selectOption({ label: "Default" });
    for (const [format, extension] of [["DOCX (Word)", "docx"], ["PDF", "pdf"], ["Plain Text", "txt"]]) {
      await page.getByLabel("Format").selectOption({ label: format });
      await page.getByRole("button", { name: "Generate" }).click();
      // The note of the previous file stays until the new one replaces it.
      const note = page.getByText(/^Minutes generated: /);
      await expect(note).toHaveText(new RegExp(`\\.${extension}$`));
      const fileName = ((await note.textContent()) ?? "").replace("Minutes generated: ", "");
      expect(fileName).not.toMatch(/[/\\?#% ]/);
      const download = page.waitForEvent("download");
      await page.getByRole("link", { name: "Download" }).click();
      const file = await download;
      expect(file.suggestedFilename()).toBe(fileName);
      const saved = await file.path();
      const bytes = readFileSync(saved);
      if (extension === "txt") {
        expect(bytes.toString("utf8")).toContain("王小明");
        expect(bytes.toString("utf8")).toContain("Adopt the budget as presented");
      } else {
        expect(bytes.subarray(0, 4).toString("latin1")).toBe(extension === "pdf" ? "%PDF" : "PK\u0003\u0004");
      }
      expect(page.url()).toBe(minutesUrl);
      await expect(page.getByRole("heading", { name: "Generate Minutes" })).toBeVisible();
    }
    await backToMeeting(page, title);

    await page.getByRole("button", { name: "Publish" }).click();
    await expect(page.getByText("published", { exact: true })).toBeVisible();
    await page.getByRole("button", { name: "Unpublish" }).click();
    await expect(page.getByText("draft", { exact: true })).toBeVisible();

    // A declined confirmation keeps the meeting; an accepted one deletes it.
    page.once("dialog", (dialog) => void dialog.dismiss());
    await page.getByRole("button", { name: "Delete meeting" }).click();
    await expect(page.getByRole("heading", { level: 1, name: title })).toBeVisible();
    page.once("dialog", (dialog) => {
      expect(dialog.message()).toBe("Delete this meeting and all related data?");
      void dialog.accept();
    });
    await page.getByRole("button", { name: "Delete meeting" }).click();
    await expect(page.getByRole("heading", { level: 1, name: "Meetings" })).toBeVisible();
    await page.locator("aside").getByRole("button", { name: "Transcribe" }).click();
    await page.locator("aside").getByRole("button", { name: "Meetings" }).click();
    await expect(page.getByText("No meetings yet. Create one to get started.")).toBeVisible();
  });
});
