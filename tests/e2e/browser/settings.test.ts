import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { expect, test } from "./fixtures";
import { freePort, ServerProcess } from "./serverProcess";

// A server of its own with a real watch root, and a second one for the additional-server list.
let root: string;
let main: ServerProcess;
let second: ServerProcess;

test.beforeAll(async () => {
  root = mkdtempSync(join(tmpdir(), "quorvel-watch-root-"));
  mkdirSync(join(root, "in"));
  mkdirSync(join(root, "out"));
  mkdirSync(join(root, "videos"));
  main = await ServerProcess.create(["--watch-root", root]);
  second = await ServerProcess.create();
});

test.afterAll(async () => {
  await main?.dispose();
  await second?.dispose();
  rmSync(root, { recursive: true, force: true });
});

async function openSettings(page: Page, ui: string) {
  await page.addInitScript((url) => {
    if (!localStorage.getItem("quorvel")) {
      localStorage.setItem("quorvel", JSON.stringify({ state: { serverUrl: url }, version: 0 }));
    }
  }, main.url);
  await page.goto(ui + "/settings");
  await expect(page.getByRole("heading", { level: 1, name: "Settings" })).toBeVisible();
}

function stored(page: Page) {
  return page.evaluate(() => JSON.parse(localStorage.getItem("quorvel")!).state);
}

const sectionOf = (page: Page, title: string) =>
  page.locator("section").filter({ has: page.getByRole("heading", { name: title, exact: true }) });
const watchPanel = (page: Page) => sectionOf(page, "Watch Folder");

test.describe("settings page", () => {
  test("every default changed is persisted under quorvel", async ({ page, ui }) => {
    await openSettings(page, ui);
    await expect(page.getByText("CPU only")).toBeVisible();
    const defaults = sectionOf(page, "Default Processing Options");
    await defaults.getByLabel("Default Model").selectOption("small");
    await defaults.getByPlaceholder("Auto-detect").fill("de");
    await defaults.getByLabel("Enable speaker diarization by default").uncheck();
    await defaults.getByRole("button", { name: ".json", exact: true }).click();
    await defaults.getByRole("button", { name: ".docx", exact: true }).click();
    await defaults.getByPlaceholder("{original}").fill("{date}_{original}");
    expect(await stored(page)).toMatchObject({
      serverUrl: main.url,
      defaultModel: "small",
      defaultLanguage: "de",
      defaultDiarize: false,
      defaultOutputFormats: ["txt", "srt", "docx"],
      defaultOutputTemplate: "{date}_{original}",
    });
    await page.reload();
    await expect(sectionOf(page, "Default Processing Options").getByLabel("Default Model")).toHaveValue("small");
    await expect(page.getByPlaceholder("Auto-detect")).toHaveValue("de");
  });

  test("additional servers show their real states", async ({ page, ui }) => {
    await openSettings(page, ui);
    const down = `http://127.0.0.1:${await freePort()}`;
    await page.getByPlaceholder("Server name").fill("Second");
    await page.getByPlaceholder("http://host:8765").fill(second.url + "/");
    await page.getByRole("button", { name: "Add server" }).click();
    await page.getByPlaceholder("http://host:8765").fill(down);
    await page.getByRole("button", { name: "Add server" }).click();

    const row = (name: string) => page.locator("li").filter({ hasText: name });
    await expect(row("Second").getByText("0 queued, 0 processing")).toBeVisible();
    await expect(row("Second").getByTestId("server-dot")).toHaveClass(/bg-emerald-400/);
    await expect(row(down).locator(".text-red-400")).toHaveText(/\S/);
    await expect(row(down).getByTestId("server-dot")).toHaveClass(/bg-surface-500/);
    await expect(row(down).getByText(/queued/)).toHaveCount(0);
    await page.screenshot({ path: "test-results/settings-servers.png", fullPage: true });
    const servers = (await stored(page)).servers;
    expect(servers.map((s: { name: string; url: string; priority: number }) => [s.name, s.url, s.priority])).toEqual([
      ["Second", second.url, 1],
      ["127.0.0.1", down, 2],
    ]);
  });

  test("a watch config inside the root is saved and read back; one outside is refused with the server's reason", async ({ page, ui }) => {
    await openSettings(page, ui);
    const panel = watchPanel(page);
    await expect(panel.getByRole("heading", { name: "Watch Folder" })).toBeVisible();
    const save = panel.getByRole("button", { name: "Save Watch Folder Settings" });
    await expect(save).toBeDisabled();

    await panel.getByPlaceholder("C:\\Watch\\Input").fill("/nowhere-near-the-root/in");
    await save.click();
    const refusal = panel.locator(".text-red-400");
    await expect(refusal).toHaveText(/\S/);
    await expect(save).toBeEnabled();

    await panel.getByPlaceholder("C:\\Watch\\Input").fill(join(root, "in"));
    await panel.getByPlaceholder("C:\\Watch\\Output").fill(join(root, "out"));
    await panel.getByLabel("Poll Interval (seconds)").fill("12");
    await panel.getByLabel("Enable Watch Folder").check();
    await panel.getByLabel("Editorial Mode").check();
    await expect(panel.getByLabel("Overlap Between Segments (seconds)")).toBeVisible();
    await panel.getByLabel("Overlap Between Segments (seconds)").fill("1.5");
    await panel.getByPlaceholder("./data/videos").fill(join(root, "videos"));
    await panel.getByLabel("Preserve video files for editor playback").check();
    // A default model must be one the server runs: its built-in engine is offered beside the standard names.
    await panel.getByLabel("Default Model").selectOption("pocketsphinx-en-us");
    await save.click();
    await expect(panel.getByText("Saved", { exact: true })).toBeVisible();
    await expect(panel.getByText("Active")).toBeVisible();
    await expect(refusal).toHaveCount(0);

    await page.reload();
    const again = watchPanel(page);
    await expect(again.getByPlaceholder("C:\\Watch\\Input")).toHaveValue(join(root, "in"));
    await expect(again.getByPlaceholder("C:\\Watch\\Output")).toHaveValue(join(root, "out"));
    await expect(again.getByLabel("Poll Interval (seconds)")).toHaveValue("12");
    await expect(again.getByLabel("Overlap Between Segments (seconds)")).toHaveValue("1.5");
    await expect(again.getByPlaceholder("./data/videos")).toHaveValue(join(root, "videos"));
    await expect(again.getByLabel("Default Model")).toHaveValue("pocketsphinx-en-us");
    await expect(again.getByText("Active")).toBeVisible();

    // Switching editorial mode off only hides its fields.
    await again.getByLabel("Editorial Mode").uncheck();
    await expect(again.getByLabel("Overlap Between Segments (seconds)")).toHaveCount(0);
    await again.getByLabel("Editorial Mode").check();
    await expect(again.getByLabel("Overlap Between Segments (seconds)")).toHaveValue("1.5");
    await expect(again.getByRole("button", { name: "Save Watch Folder Settings" })).toBeDisabled();
  });

  test("Disconnect returns to the connect screen with http://", async ({ page, ui }) => {
    await openSettings(page, ui);
    await page.getByRole("button", { name: "Disconnect" }).click();
    await expect(page.getByLabel("Server URL")).toHaveValue("http://");
    expect((await stored(page)).serverUrl).toBe("");
    await page.reload();
    await expect(page.getByLabel("Server URL")).toHaveValue("http://");
  });
});
