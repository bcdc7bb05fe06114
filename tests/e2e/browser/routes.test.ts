import { expect, test } from "./fixtures";

const SIDEBAR = [
  ["Transcribe", "/", "Transcribe"],
  ["Editorial", "/editorial", "Editorial Review"],
  ["Search", "/search", "Search Transcripts"],
  ["Meetings", "/meetings", "Meetings"],
  ["Archive", "/archive", "Meeting Archive"],
  ["Results", "/results", "Results"],
  ["Speakers", "/speakers", "Speaker Profiles"],
  ["Settings", "/settings", "Settings"],
] as const;

const DEEP = [
  ["/meetings/7/roll-call", "Roll Call"],
  ["/meetings/7/voting", "Voting Panel"],
  ["/meetings/7/minutes", "Generate Minutes"],
] as const;

// Pages whose records this server does not hold: each shows its own waiting or refusal text.
const MISSING = [
  ["/editorial/12", "the document view", "Loading document..."],
  ["/editorial/12/segment/7", "the segment editor", "Loading segment..."],
  ["/archive/3", "the archive viewer", "This meeting is not available"],
] as const;

test.describe("routes", () => {
  test.beforeEach(async ({ page, ui, server }) => {
    // A stored URL: every page load connects by itself.
    await page.addInitScript((url) => {
      if (!localStorage.getItem("quorvel")) {
        localStorage.setItem("quorvel", JSON.stringify({ state: { serverUrl: url }, version: 0 }));
      }
    }, server.url);
    await page.goto(ui + "/");
    await expect(page.getByText("Connected", { exact: true })).toBeVisible();
  });

  test("the sidebar reaches every page group and marks its entry", async ({ page, ui }) => {
    for (const [label, path, title] of SIDEBAR) {
      const entry = page.locator("aside").getByRole("button", { name: label });
      await entry.click();
      await expect(page).toHaveURL(ui + path);
      await expect(page.getByRole("heading", { level: 1, name: title })).toBeVisible();
      await expect(entry).toHaveClass(/bg-primary-600\/20/);
    }
  });

  for (const [path, title] of DEEP) {
    test(`${path} opens ${title}`, async ({ page, ui }) => {
      await page.goto(ui + path);
      await expect(page.getByRole("heading", { level: 1, name: title })).toBeVisible();
      await expect(page).toHaveURL(ui + path);
    });
  }

  for (const [path, view, text] of MISSING) {
    test(`${path} opens ${view} of a record the server lacks`, async ({ page, ui }) => {
      await page.goto(ui + path);
      await expect(page.getByText(text)).toBeVisible();
      await expect(page).toHaveURL(ui + path);
    });
  }

  test("/results/42 opens the result view of that job", async ({ page, ui }) => {
    await page.goto(ui + "/results/42");
    await expect(page.getByText("Failed to load result")).toBeVisible();
    await expect(page).toHaveURL(ui + "/results/42");
    await expect(page.locator("aside").getByRole("button", { name: "Results" })).toHaveClass(/bg-primary-600\/20/);
  });

  test("/SETTINGS/ opens the Settings page", async ({ page, ui }) => {
    await page.goto(ui + "/SETTINGS/");
    await expect(page.getByRole("heading", { level: 1, name: "Settings" })).toBeVisible();
  });

  test("an unknown path opens / and stays one step back in the history", async ({ page, ui }) => {
    await page.goto(ui + "/settings");
    await expect(page.getByRole("heading", { level: 1, name: "Settings" })).toBeVisible();
    const known = await page.evaluate(() => history.length);
    await page.goto(ui + "/nothing");
    await expect(page).toHaveURL(ui + "/");
    await expect(page.getByRole("heading", { level: 1, name: "Transcribe" })).toBeVisible();
    expect(await page.evaluate(() => history.length)).toBe(known + 2);
  });

  test("a page group's chunk loads at the first visit to one of its pages, and only then", async ({ page, ui }) => {
    // Resource timing lists every script the document fetched, from the cache or not.
    const scripts = () =>
      page.evaluate(() =>
        performance
          .getEntriesByType("resource")
          .map((entry) => new URL(entry.name).pathname)
          .filter((path) => path.endsWith(".js")),
      );
    const chunksOf = (paths: string[], group: string) => paths.filter((path) => path.startsWith(`/assets/${group}-`));
    const aside = page.locator("aside");
    await page.goto(ui + "/settings");
    await expect(page.getByRole("heading", { level: 1, name: "Settings" })).toBeVisible();
    const atStart = await scripts();
    expect(chunksOf(atStart, "index")).toHaveLength(1);
    expect(chunksOf(atStart, "settingsPages")).toHaveLength(1);
    expect(chunksOf(atStart, "transcribePages")).toHaveLength(0);
    await aside.getByRole("button", { name: "Speakers" }).click();
    await expect(page.getByRole("heading", { level: 1, name: "Speaker Profiles" })).toBeVisible();
    const withGroup = await scripts();
    expect(withGroup.slice(0, atStart.length)).toEqual(atStart);
    expect(chunksOf(withGroup, "transcribePages")).toHaveLength(1);
    // The group's other pages come from the chunk already loaded.
    await aside.getByRole("button", { name: "Transcribe" }).click();
    await expect(page.getByRole("heading", { level: 1, name: "Transcribe" })).toBeVisible();
    await aside.getByRole("button", { name: "Results" }).click();
    await expect(page.getByRole("heading", { level: 1, name: "Results" })).toBeVisible();
    expect(await scripts()).toEqual(withGroup);
  });

  test("a broken escape in the path opens /", async ({ page, ui }) => {
    await page.goto(ui + "/results/%E0%A4%A");
    await expect(page).toHaveURL(ui + "/");
    await expect(page.getByRole("heading", { level: 1, name: "Transcribe" })).toBeVisible();
  });
});
