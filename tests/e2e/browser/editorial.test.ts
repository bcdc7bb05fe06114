// Editorial review through the production UI against a real server and a real watch root:
// one recording made at test time, cut into three overlapping video parts and dropped into a
// subfolder, shared between two editors, reviewed, merged, downloaded and re-imported from an
// edited DOCX.

import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, Page } from "@playwright/test";
import { expect, test } from "./fixtures";
import { ServerProcess } from "./serverProcess";

const DOCUMENT = "Council Session";
const PARTS = ["part1.mp4", "part2.mp4", "part10.mp4"];
const SENTENCES = [
  "The meeting of the city council will now come to order.",
  "The first item on the agenda is the budget for the public library.",
  "The motion to approve the budget passed with five votes in favour.",
];
// Each joint's overlap holds this phrase with silence around it, so both neighbours hear it whole.
const PHRASE = "Roll call please.";
const GAP = 1.5;

let workDir = "";
let overlap = 0;
const parts: string[] = [];

function seconds(file: string): number {
  return Number(execFileSync("soxi", ["-D", file]).toString().trim());
}

function say(name: string, voice: string, text: string): string {
  const raw = join(workDir, `${name}-raw.wav`);
  const out = join(workDir, `${name}.wav`);
  execFileSync("flite", ["-voice", voice, "-t", text, "-o", raw]);
  execFileSync("sox", [raw, "-r", "16000", "-c", "1", out]);
  return out;
}

test.beforeAll(() => {
  workDir = mkdtempSync(join(tmpdir(), "quorvel-editorial-e2e-"));
  const [a, b, c] = SENTENCES.map((text, i) => say(`s${i}`, i === 1 ? "rms" : "slt", text));
  const phrase = say("phrase", "rms", PHRASE);
  const gap = join(workDir, "gap.wav");
  execFileSync("sox", ["-n", "-r", "16000", "-c", "1", gap, "trim", "0", String(GAP)]);
  const whole = join(workDir, "whole.wav");
  execFileSync("sox", [gap, a, gap, phrase, gap, b, gap, phrase, gap, c, gap, whole]);
  const p = seconds(phrase);
  const firstPhrase = GAP + seconds(a) + GAP;
  const secondPhrase = firstPhrase + p + GAP + seconds(b) + GAP;
  const total = seconds(whole);
  const margin = 0.75;
  overlap = p + 2 * margin;
  const video = join(workDir, "whole.mp4");
  execFileSync("ffmpeg", [
    "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-i", whole, "-shortest",
    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "10", "-c:a", "aac", video,
  ]);
  const cuts: Array<[number, number]> = [
    [0, firstPhrase + p + margin],
    [firstPhrase - margin, secondPhrase + p + margin],
    [secondPhrase - margin, total],
  ];
  cuts.forEach(([from, to], i) => {
    const part = join(workDir, `cut${i}.mp4`);
    // Re-encoded rather than copied, so each cut starts on a frame of its own.
    execFileSync("ffmpeg", [
      "-v", "error", "-y", "-i", video, "-ss", from.toFixed(3), "-t", (to - from).toFixed(3),
      "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", part,
    ]);
    parts.push(part);
  });
});

test.afterAll(() => rmSync(workDir, { recursive: true, force: true }));

/** Copies through a hidden name and renames, as a careful clerk's tool would. */
function drop(file: string, folder: string, name: string) {
  copyFileSync(file, join(folder, `.${name}.tmp`));
  renameSync(join(folder, `.${name}.tmp`), join(folder, name));
}

async function api<T>(server: ServerProcess, path: string, init?: RequestInit): Promise<T> {
  const reply = await fetch(server.url + path, init);
  const text = await reply.text();
  if (!reply.ok) throw new Error(`${init?.method ?? "GET"} ${path}: ${reply.status} ${text}`);
  return JSON.parse(text) as T;
}

interface Doc { id: string; name: string; status: string; reviewed_segments: number; total_segments: number }
interface Seg { id: string; status: string; claimed_by: string | null; transcript_segments: unknown[] }

async function segmentAction(server: ServerProcess, id: string, action: string, editor: string, lines?: unknown[]) {
  const path = `/api/editorial/segments/${id}/${action}`;
  if (lines === undefined) {
    return api(server, `${path}?editor_name=${encodeURIComponent(editor)}`, { method: "POST" });
  }
  return api(server, path, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ editor_name: editor, segments: lines }),
  });
}

async function editorPage(browser: Browser, ui: string, server: ServerProcess, name: string,
  connectTo: (p: Page, u: string) => Promise<void>): Promise<Page> {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  await page.goto(ui + "/");
  await connectTo(page, server.url);
  await page.locator("aside").getByRole("button", { name: "Editorial" }).click();
  await page.getByPlaceholder("Enter your name to claim segments...").fill(name);
  return page;
}

function rowOf(page: Page, filename: string) {
  return page.getByRole("listitem").filter({ hasText: filename });
}

/** The buttons a segment row offers, by their names. */
async function offered(page: Page, filename: string): Promise<string[]> {
  return (await rowOf(page, filename).getByRole("button").allTextContents()).map((t) => t.trim());
}

/** Paragraph texts of a DOCX's body, as a word processor would show them. */
function paragraphs(docx: string): string[] {
  const xml = execFileSync("unzip", ["-p", docx, "word/document.xml"]).toString();
  return [...xml.matchAll(/<w:p[ >][\s\S]*?<\/w:p>/g)]
    .map((p) => [...p[0].matchAll(/<w:t(?: [^>]*)?>([^<]*)<\/w:t>/g)].map((t) => t[1]).join(""))
    .filter((text) => text.trim() !== "");
}

/** Rewrites word/document.xml inside a copy of the DOCX. */
function editDocx(source: string, target: string, edit: (xml: string) => string) {
  const dir = mkdtempSync(join(workDir, "docx-"));
  execFileSync("unzip", ["-q", source, "-d", dir]);
  const xmlPath = join(dir, "word", "document.xml");
  writeFileSync(xmlPath, edit(readFileSync(xmlPath, "utf8")));
  execFileSync("zip", ["-q", "-r", "-X", target, "."], { cwd: dir });
}

test.describe("editorial review through the UI", () => {
  test.describe.configure({ timeout: 150_000 });

  test("parts dropped in a subfolder are shared by two editors, merged, exported and re-imported", async ({
    browser, ui, connectTo,
  }) => {
    const root = join(workDir, "root");
    const infolder = join(root, "in");
    mkdirSync(infolder, { recursive: true });
    mkdirSync(join(root, "out"));
    const server = await ServerProcess.create(["--watch-root", root, "--workers", "3"]);
    try {
      const config = await api<Record<string, unknown>>(server, "/api/config/watch");
      await api(server, "/api/config/watch", {
        method: "PUT",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({
          ...config, enabled: true, infolder, outfolder: join(root, "out"), poll_interval: 1,
          default_model: "pocketsphinx-en-us",
          editorial_mode: true, editorial_overlap_seconds: overlap, preserve_video: true,
        }),
      });
      const folder = join(infolder, DOCUMENT);
      mkdirSync(folder);
      // Dropped out of order: the natural sort puts part10 last.
      for (const i of [2, 0, 1]) drop(parts[i], folder, PARTS[i]);

      const anna = await editorPage(browser, ui, server, "Anna", connectTo);
      const card = anna.getByRole("button").filter({ hasText: DOCUMENT });
      await expect(card).toBeVisible({ timeout: 30_000 });
      // The list refreshes on its own; transcription runs on the built-in engine.
      await expect(card.getByText("In Review", { exact: true })).toBeVisible({ timeout: 90_000 });
      await expect(card).toContainText("0/3 segments");

      const docs = await api<Doc[]>(server, "/api/editorial/documents");
      expect(docs.map((d) => [d.name, d.status, d.total_segments])).toEqual([[DOCUMENT, "review", 3]]);
      const docId = docs[0].id;
      const segments = () => api<Seg[]>(server, `/api/editorial/documents/${docId}/segments`);
      const ids = (await segments()).map((s) => s.id);
      for (const s of await segments()) expect(s.transcript_segments.length).toBeGreaterThan(0);

      await card.click();
      await expect(anna.getByRole("heading", { level: 1, name: DOCUMENT })).toBeVisible();
      await expect(anna.getByText("Progress: 0/3 segments reviewed")).toBeVisible();
      await expect(anna.getByRole("listitem")).toHaveText([/1\s*part1\.mp4/, /2\s*part2\.mp4/, /3\s*part10\.mp4/]);
      for (const name of PARTS) expect(await offered(anna, name)).toEqual(["Grab"]);

      await rowOf(anna, "part1.mp4").getByRole("button", { name: "Grab" }).click();
      await expect(rowOf(anna, "part1.mp4").getByRole("button")).toHaveText(["Review", "Release"]);
      await expect(rowOf(anna, "part1.mp4")).toContainText("Anna");

      const bruno = await editorPage(browser, ui, server, "Bruno", connectTo);
      await bruno.getByRole("button").filter({ hasText: DOCUMENT }).click();
      // Anna's claim: her name, nothing to press for Bruno.
      await expect(rowOf(bruno, "part1.mp4")).toContainText("Claimed");
      await expect(rowOf(bruno, "part1.mp4")).toContainText("Anna");
      expect(await offered(bruno, "part1.mp4")).toEqual([]);
      await rowOf(bruno, "part2.mp4").getByRole("button", { name: "Grab" }).click();
      await expect(rowOf(bruno, "part2.mp4").getByRole("button")).toHaveText(["Review", "Release"]);

      // Anna's page follows on its next periodic load.
      await expect(rowOf(anna, "part2.mp4")).toContainText("Bruno", { timeout: 10_000 });
      await expect(rowOf(anna, "part2.mp4").getByRole("button")).toHaveCount(0);
      expect(await offered(anna, "part10.mp4")).toEqual(["Grab"]);

      // A release gives the segment back to everybody.
      await rowOf(anna, "part1.mp4").getByRole("button", { name: "Release" }).click();
      await expect(rowOf(anna, "part1.mp4").getByRole("button")).toHaveText(["Grab"]);
      await expect(rowOf(anna, "part1.mp4")).not.toContainText("Anna");
      await expect(rowOf(bruno, "part1.mp4").getByRole("button")).toHaveText(["Grab"], { timeout: 10_000 });
      await rowOf(bruno, "part1.mp4").getByRole("button", { name: "Grab" }).click();
      await expect(rowOf(bruno, "part1.mp4")).toContainText("Bruno");
      await expect(rowOf(anna, "part1.mp4").getByRole("button")).toHaveCount(0, { timeout: 10_000 });

      // Reviews go through the server as the segment editor would send them.
      await segmentAction(server, ids[2], "claim", "Anna");
      const owners = ["Bruno", "Bruno", "Anna"];
      const current = await segments();
      for (const [i, who] of owners.entries()) {
        await segmentAction(server, ids[i], "start-review", who);
        await segmentAction(server, ids[i], "submit-review", who, current[i].transcript_segments);
      }

      await expect(anna.getByText("Progress: 3/3 segments reviewed")).toBeVisible({ timeout: 10_000 });
      for (const name of PARTS) expect(await offered(anna, name)).toEqual(["View"]);

      // Anybody may look at a reviewed segment: its kept video plays.
      await rowOf(anna, "part2.mp4").getByRole("button", { name: "View" }).click();
      await expect(anna.getByRole("heading", { name: "part2.mp4" })).toBeVisible();
      const video = anna.getByTestId("segment-video");
      await expect.poll(() => video.evaluate((v: HTMLVideoElement) => v.readyState), { timeout: 15_000 })
        .toBeGreaterThanOrEqual(2);
      await video.evaluate((v: HTMLVideoElement) => { v.muted = true; return v.play(); });
      await expect.poll(() => video.evaluate((v: HTMLVideoElement) => v.currentTime)).toBeGreaterThan(0.5);
      await anna.getByRole("button", { name: "Back" }).click();
      await expect(anna.getByText("Progress: 3/3 segments reviewed")).toBeVisible();
      // Bruno's page still offers the merge: it keeps the document as it was before Anna's.
      await expect(bruno.getByRole("button", { name: "Merge & Export" })).toBeVisible({ timeout: 10_000 });
      const beforeMerge = await api<Doc>(server, `/api/editorial/documents/${docId}`);
      await bruno.route(`**/api/editorial/documents/${docId}`, (route) => route.fulfill({ json: beforeMerge }));
      const merging = anna.waitForResponse((r) => r.url().endsWith("/merge"));
      await anna.getByRole("button", { name: "Merge & Export" }).click();
      const mergeReply = (await (await merging).json()) as { export_files: Record<string, string> };
      expect(Object.keys(mergeReply.export_files).sort()).toEqual(["docx", "srt", "txt", "vtt"]);
      await expect(anna.getByText("Document merged successfully")).toBeVisible({ timeout: 15_000 });
      // One button per export in the reply's order, then the two caption files.
      const buttonsFor = (files: Record<string, string>) => [...Object.keys(files).map((k) => k.toUpperCase()), "VTT", "SRT"];
      const downloads = anna.getByRole("button").filter({ hasText: /^(DOCX|SRT|VTT|TXT)$/ });
      await expect(downloads).toHaveText(buttonsFor(mergeReply.export_files));
      expect((await api<Doc>(server, `/api/editorial/documents/${docId}`)).status).toBe("complete");

      const downloading = anna.waitForEvent("download");
      await downloads.nth(Object.keys(mergeReply.export_files).indexOf("docx")).click();
      const download = await downloading;
      const docx = join(workDir, download.suggestedFilename());
      await download.saveAs(docx);
      expect(download.suggestedFilename()).toBe(mergeReply.export_files.docx);
      const exported = paragraphs(docx);
      // Every line of the merged transcript is one paragraph beginning with its speaker.
      const merged = readFileSync(docx);
      expect(merged.subarray(0, 2).toString()).toBe("PK");
      expect(exported.length).toBeGreaterThanOrEqual(3);
      for (const text of exported) expect(text).toMatch(/^\[[^\]]+\]/);
      const said = exported.join(" ").toLowerCase();
      // The recognizer may mishear a word, not whole sentences.
      expect(["council", "library", "motion"].filter((word) => said.includes(word)).length).toBeGreaterThanOrEqual(2);
      // Nothing said twice: the phrase heard at both ends of each overlap shows once per joint.
      expect(said.match(/roll/g)?.length ?? 0).toBeLessThanOrEqual(2);

      // Edited as a word processor would: a reworded line and the last line deleted.
      const edited = join(workDir, "edited.docx");
      editDocx(docx, edited, (xml) => {
        const bodies = [...xml.matchAll(/<w:p[ >][\s\S]*?<\/w:p>/g)].filter((p) => /<w:t[ >]/.test(p[0]));
        const last = bodies[bodies.length - 1];
        const out = xml.slice(0, last.index) + xml.slice(last.index! + last[0].length);
        // The first line's last word becomes another.
        const first = [...out.matchAll(/<w:p[ >][\s\S]*?<\/w:p>/g)].find((p) => /<w:t[ >]/.test(p[0]))!;
        const runs = [...first[0].matchAll(/(<w:t(?: [^>]*)?>)([^<]*)(<\/w:t>)/g)];
        const run = runs[runs.length - 1];
        const reworded = first[0].slice(0, run.index) + run[1] + run[2].replace(/\w+(\W*)$/, "archive$1") + run[3] +
          first[0].slice(run.index! + run[0].length);
        return out.slice(0, first.index) + reworded + out.slice(first.index! + first[0].length);
      });
      const expected = paragraphs(edited);
      expect(expected.length).toBe(exported.length - 1);
      expect(expected[0]).toMatch(/archive\W*$/);

      const uploaded = anna.waitForResponse((r) => r.url().includes("/upload-docx"));
      await anna.locator('input[type="file"][accept=".docx"]').setInputFiles(edited);
      const reply = (await (await uploaded).json()) as { export_files: Record<string, string>; total_segments: number };
      await expect(
        anna.getByText(`Word document parsed successfully: ${expected.length} segments imported.`),
      ).toBeVisible({ timeout: 15_000 });
      expect(reply.total_segments).toBe(expected.length);
      await expect(downloads).toHaveText(buttonsFor(reply.export_files));

      // The re-import replaced the transcript the exports are written from.
      const txt = await (await fetch(
        `${server.url}/api/editorial/documents/${docId}/download/${encodeURIComponent(reply.export_files.txt)}`,
      )).text();
      const deleted = exported[exported.length - 1].replace(/^\[[^\]]+\]\s*/, "");
      expect(txt.trim().split("\n")).toHaveLength(expected.length);
      expect(txt).toContain("archive");
      expect(txt).not.toContain(deleted);

      // A second merge from Bruno's stale page is refused with the server's reason, and
      // the Word edits stay in the exports.
      await bruno.getByRole("button", { name: "Merge & Export" }).click();
      await expect(bruno.getByRole("alert")).toContainText("merged already");
      await expect(bruno.getByRole("button", { name: "Merge & Export" })).toBeEnabled();
      const after = await (await fetch(
        `${server.url}/api/editorial/documents/${docId}/download/${encodeURIComponent(reply.export_files.txt)}`,
      )).text();
      expect(after).toBe(txt);
    } finally {
      await server.dispose();
    }
  });
});
