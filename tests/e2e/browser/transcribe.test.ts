// Upload, progress, transcript, search, download and deletion through the production UI
// against a real server and its real recognizer, with a recording made at test time.

import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { expect, test } from "./fixtures";

const SPOKEN =
  "Good morning everyone. Welcome to the budget meeting. Today we will talk about the new library and the park.";

let workDir = "";
let recording = "";
let shortRecording = "";

test.beforeAll(() => {
  workDir = mkdtempSync(join(tmpdir(), "quorvel-transcribe-e2e-"));
  const voice = join(workDir, "voice.wav");
  const once = join(workDir, "once.wav");
  recording = join(workDir, "council-meeting.wav");
  shortRecording = join(workDir, "short-greeting.wav");
  execFileSync("espeak-ng", ["-s", "140", "-w", voice, SPOKEN]);
  execFileSync("sox", [voice, "-r", "16000", "-c", "1", once]);
  // Repeated to about forty seconds, so that the job runs long enough to be watched.
  execFileSync("sox", [once, once, once, once, once, recording]);
  execFileSync("sox", [once, once, shortRecording]);
});

test.afterAll(() => rmSync(workDir, { recursive: true, force: true }));

async function openApp(page: Page, ui: string, serverUrl: string, connectTo: (p: Page, u: string) => Promise<void>) {
  await page.goto(ui + "/");
  await connectTo(page, serverUrl);
  await expect(page.getByRole("heading", { name: "Transcribe" })).toBeVisible();
  // The built-in engine: these follow the page's mechanics, which any engine drives alike.
  await page.getByRole("button", { name: "Processing Options" }).click();
  await page.getByLabel("Model", { exact: true }).selectOption("pocketsphinx-en-us");
  await page.getByRole("button", { name: "Processing Options" }).click();
}

test.describe("transcription through the UI", () => {
  test.describe.configure({ timeout: 120_000 });

  test("a recording is uploaded, followed live, read, searched, downloaded and deleted", async ({
    page, ui, server, connectTo,
  }) => {
    const frames: string[] = [];
    page.on("websocket", (socket) => {
      if (socket.url().includes("/progress")) socket.on("framereceived", (frame) => frames.push(String(frame.payload)));
    });
    await openApp(page, ui, server.url, connectTo);

    await page.getByTestId("file-input").setInputFiles(recording);
    const row = page.getByTestId("job-row").filter({ hasText: "council-meeting.wav" });
    await expect(row).toBeVisible();
    await expect(row.getByLabel(/^(queued|processing)$/)).toBeVisible();

    // Live progress: the row shows the socket's messages while the job runs.
    await expect(row.getByLabel("processing")).toBeVisible({ timeout: 15_000 });
    await expect(row.getByTestId("progress-message")).toHaveText(/Transcribing \(\d+\/\d+\)/, { timeout: 30_000 });
    expect(frames.some((f) => /"progress"/.test(f))).toBe(true);
    await expect(row.getByText(/^\d+%$/)).toBeVisible();

    await expect(row.getByLabel("complete")).toBeVisible({ timeout: 60_000 });
    await row.getByRole("button", { name: "View results" }).click();
    await expect(page).toHaveURL(/\/results\/[^/]+$/);
    await expect(page.getByRole("heading", { name: "council-meeting.wav" })).toBeVisible();
    const lines = page.getByTestId("transcript-line");
    await expect(lines.first()).toBeVisible();
    await expect(page.getByTestId("transcript")).toContainText("everyone");
    await expect(page.getByText(/^\d+:\d\d · \d+ segments · \d+ speakers$/)).toBeVisible();

    const all = await lines.count();
    await page.getByPlaceholder("Search transcript...").fill("morning");
    const shown = await lines.allTextContents();
    expect(shown.length).toBeGreaterThan(0);
    expect(shown.length).toBeLessThan(all);
    for (const text of shown) expect(text.toLowerCase()).toContain("morning");
    await page.getByPlaceholder("Search transcript...").fill("");
    await expect(lines).toHaveCount(all);

    const downloading = page.waitForEvent("download");
    await page.getByRole("button", { name: ".srt" }).click();
    const download = await downloading;
    expect(download.suggestedFilename()).toBe("council-meeting.srt");
    const srt = readFileSync(await download.path(), "utf8");
    const cues = srt.trim().split(/\r?\n\r?\n/);
    expect(cues).toHaveLength(all);
    cues.forEach((cue, index) => {
      expect(cue).toMatch(
        new RegExp(`^${index + 1}\\r?\\n\\d\\d:\\d\\d:\\d\\d,\\d{3} --> \\d\\d:\\d\\d:\\d\\d,\\d{3}\\r?\\n.+`),
      );
    });
    expect(srt).toContain("everyone");

    await page.getByRole("button", { name: "Back" }).click();
    await expect(page.getByRole("button", { name: /council-meeting\.wav/ })).toBeVisible();
    await page.getByRole("button", { name: "Transcribe" }).click();

    // Declining keeps the job; accepting removes it.
    const prompts: string[] = [];
    page.once("dialog", (dialog) => {
      prompts.push(dialog.message());
      void dialog.dismiss();
    });
    await row.hover();
    await row.getByRole("button", { name: "Delete" }).click();
    await expect.poll(() => prompts).toEqual(["Delete this job? This cannot be undone."]);
    await expect(row).toBeVisible();
    page.once("dialog", (dialog) => void dialog.accept());
    await row.getByRole("button", { name: "Delete" }).click();
    await expect(row).toHaveCount(0);
    await expect(page.getByText("Job Queue")).toHaveCount(0);
    const listed = (await (await fetch(`${server.url}/api/jobs`)).json()) as unknown[];
    expect(listed).toEqual([]);
  });

  test("a file that is not media becomes a failed job with the server's reason", async ({
    page, ui, server, connectTo,
  }) => {
    await openApp(page, ui, server.url, connectTo);
    await page.getByTestId("file-input").setInputFiles({
      name: "minutes.txt",
      mimeType: "text/plain",
      buffer: Buffer.from("These are the minutes of the last meeting, not a recording.\n".repeat(20)),
    });
    const row = page.getByTestId("job-row").filter({ hasText: "minutes.txt" });
    await expect(row.getByLabel("failed")).toBeVisible({ timeout: 40_000 });
    await expect(row.locator(".text-red-400.truncate")).not.toBeEmpty();
    await expect(row.getByRole("button", { name: "View results" })).toHaveCount(0);
  });

  test("an upload to a server that went away shows the transport's message", async ({
    page, ui, server, connectTo,
  }) => {
    await openApp(page, ui, server.url, connectTo);
    await server.stop();
    try {
      await page.getByTestId("file-input").setInputFiles(recording);
      await expect(page.getByRole("alert")).toHaveText("Failed to fetch");
      await expect(page.getByText("Drop audio/video files here, or click to browse")).toBeVisible();
    } finally {
      await server.start();
    }
  });
});

test.describe("speaker profiles through the UI", () => {
  test.describe.configure({ timeout: 120_000 });

  test("a voice is enrolled from a result, shown, renamed and deleted", async ({ page, ui, server, connectTo }) => {
    // Servers built without the speaker endpoints answer 404 here; nothing to drive then.
    const probe = await fetch(`${server.url}/api/speakers/profiles`);
    test.skip(probe.status === 404, "this server has no speaker endpoints");

    await openApp(page, ui, server.url, connectTo);
    await page.getByTestId("file-input").setInputFiles(shortRecording);
    const row = page.getByTestId("job-row").filter({ hasText: "short-greeting.wav" });
    await expect(row.getByLabel("complete")).toBeVisible({ timeout: 60_000 });
    await row.getByRole("button", { name: "View results" }).click();
    await expect(page.getByTestId("transcript-line").first()).toBeVisible();

    await page.getByRole("button", { name: "Save voice profile of SPEAKER_00" }).click();
    await page.getByLabel("Profile name").fill("  Alice Moreno ");
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await expect(page.getByTestId("enroll-panel")).toHaveCount(0);
    await expect(page.getByTestId("speaker-chip").first()).toHaveText("Alice MorenoSPEAKER_00");
    await expect(page.getByTestId("transcript-line").first()).toContainText("Alice Moreno");

    await page.getByRole("button", { name: "Speakers", exact: true }).click();
    await expect(page.getByRole("heading", { name: "Speaker Profiles" })).toBeVisible();
    const profile = page.getByTestId("profile-row").filter({ hasText: "Alice Moreno" });
    await expect(profile).toContainText("1 sample");
    await expect(profile).toContainText("· Updated just now");

    await profile.hover();
    await profile.getByRole("button", { name: "Rename" }).click();
    await page.getByLabel("New name").fill("Alice M. Moreno");
    await page.getByLabel("New name").press("Enter");
    await expect(page.getByLabel("New name")).toHaveCount(0);
    await expect(page.getByTestId("profile-row")).toHaveCount(1);
    await expect(page.getByTestId("profile-row")).toContainText("Alice M. Moreno");
    const listed = (await (await fetch(`${server.url}/api/speakers/profiles`)).json()) as { name: string }[];
    expect(listed.map((p) => p.name)).toEqual(["Alice M. Moreno"]);

    const renamed = page.getByTestId("profile-row");
    const prompts: string[] = [];
    page.once("dialog", (dialog) => {
      prompts.push(dialog.message());
      void dialog.dismiss();
    });
    await renamed.hover();
    await renamed.getByRole("button", { name: "Delete profile" }).click();
    await expect.poll(() => prompts).toEqual(['Delete speaker profile "Alice M. Moreno"? This cannot be undone.']);
    await expect(renamed).toHaveCount(1);
    page.once("dialog", (dialog) => void dialog.accept());
    await renamed.getByRole("button", { name: "Delete profile" }).click();
    await expect(page.getByText("No speaker profiles yet")).toBeVisible();
    expect(await (await fetch(`${server.url}/api/speakers/profiles`)).json()).toEqual([]);
  });
});
