// An editorial document made at test time: a short recording (test pattern and two
// synthesised voices) cut into two overlapping web videos, dropped into a subfolder of a
// real watch root, ingested by a real server with editorial mode and kept videos, plus one
// voice profile enrolled from the same speech.

import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { ServerProcess } from "./serverProcess";

export interface SegmentRecord {
  id: string;
  segment_index: number;
  original_filename: string;
  status: string;
  claimed_by?: string | null;
  reviewed_by?: string | null;
  has_video: boolean;
  transcript_segments: { start: number; end: number; text: string; speaker: string }[];
}

export interface EditorialFixture {
  server: ServerProcess;
  documentId: string;
  documentName: string;
  profileName: string;
  segments: () => Promise<SegmentRecord[]>;
  dispose: () => Promise<void>;
}

const DOCUMENT_NAME = "Harbour Board Meeting";
const PROFILE_NAME = "Marta Quill";
const INGEST_TIMEOUT_MS = 90_000;

function run(command: string, args: string[]) {
  execFileSync(command, args, { stdio: "ignore" });
}

function seconds(file: string): number {
  return Number(execFileSync("soxi", ["-D", file]).toString().trim());
}

/** Two voices with pauses between: long enough for two parts that overlap by a phrase. */
function makeRecording(dir: string) {
  const say = (name: string, voice: string, text: string) => {
    const raw = join(dir, `${name}-raw.wav`);
    const out = join(dir, `${name}.wav`);
    run("flite", ["-voice", voice, "-t", text, "-o", raw]);
    run("sox", [raw, "-r", "16000", "-c", "1", out]);
    return out;
  };
  const first = say("s1", "slt", "The harbour board will now come to order.");
  const phrase = say("p", "rms", "Roll call please.");
  const second = say("s2", "slt", "The first item on the agenda is the repair of the north pier.");
  const gap = join(dir, "gap.wav");
  run("sox", ["-n", "-r", "16000", "-c", "1", gap, "trim", "0", "1.5"]);
  const audio = join(dir, "whole.wav");
  run("sox", [gap, first, gap, phrase, gap, second, gap, audio]);
  const total = seconds(audio);
  const phraseStart = 1.5 + seconds(first) + 1.5;
  const phraseEnd = phraseStart + seconds(phrase);
  const overlap = phraseEnd - phraseStart + 2;

  const video = join(dir, "whole.webm");
  run("ffmpeg", [
    "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-i", audio, "-shortest",
    "-c:v", "libvpx", "-deadline", "realtime", "-b:v", "300k", "-c:a", "libopus", video,
  ]);
  const cuts: [number, number][] = [
    [0, phraseEnd + 1],
    [phraseStart - 1, total],
  ];
  const parts = cuts.map(([from, to], i) => {
    const part = join(dir, `part${i + 1}.webm`);
    run("ffmpeg", [
      "-v", "error", "-y", "-ss", from.toFixed(3), "-i", video, "-t", (to - from).toFixed(3),
      "-c:v", "libvpx", "-deadline", "realtime", "-b:v", "300k", "-c:a", "libopus", part,
    ]);
    return part;
  });
  return { audio, parts, overlap };
}

async function eventually<T>(what: string, probe: () => Promise<T | undefined>, timeoutMs: number): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((wait) => setTimeout(wait, 250));
  }
}

async function json<T>(url: string, init?: RequestInit): Promise<T> {
  const reply = await fetch(url, init);
  if (!reply.ok) throw new Error(`${init?.method ?? "GET"} ${url}: ${reply.status} ${await reply.text()}`);
  return (await reply.json()) as T;
}

/** Enrols the recording's first speaker under `name`, from an ordinary job of the whole audio. */
async function enrolProfile(server: ServerProcess, audio: string, name: string) {
  const form = new FormData();
  form.append("file", new Blob([readFileSync(audio)]), "whole.wav");
  form.append("model", "pocketsphinx-en-us");
  const job = await json<{ id: string }>(`${server.url}/api/jobs`, { method: "POST", body: form });
  await eventually(
    "the profile job",
    async () => {
      const state = await json<{ status: string }>(`${server.url}/api/jobs/${job.id}`);
      if (state.status === "failed") throw new Error("the profile job failed");
      return state.status === "complete" ? true : undefined;
    },
    INGEST_TIMEOUT_MS,
  );
  const result = await json<{ segments?: { speaker: string }[] }>(`${server.url}/api/jobs/${job.id}/result`);
  const label = result.segments?.[0]?.speaker ?? "SPEAKER_00";
  await json(`${server.url}/api/speakers/profiles/enroll`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ job_id: job.id, speaker_label: label, name }),
  });
}

export async function createEditorialFixture(): Promise<EditorialFixture> {
  const base = mkdtempSync(join(tmpdir(), "quorvel-editor-e2e-"));
  const media = join(base, "media");
  const root = join(base, "root");
  const inbox = join(root, "in");
  mkdirSync(media);
  for (const dir of [inbox, join(root, "out"), join(root, "videos")]) mkdirSync(dir, { recursive: true });
  const recording = makeRecording(media);

  const server = await ServerProcess.create(["--watch-root", root]);
  try {
    const config = await json<Record<string, unknown>>(`${server.url}/api/config/watch`);
    await json(`${server.url}/api/config/watch`, {
      method: "PUT",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({
        ...config,
        enabled: true,
        infolder: inbox,
        outfolder: join(root, "out"),
        poll_interval: 1,
        default_model: "pocketsphinx-en-us",
        editorial_mode: true,
        editorial_overlap_seconds: recording.overlap,
        preserve_video: true,
        video_dir: join(root, "videos"),
      }),
    });

    const folder = join(inbox, DOCUMENT_NAME);
    mkdirSync(folder);
    recording.parts.forEach((part, i) => {
      // Copied under a hidden name and renamed, so the watcher never sees half a file.
      const hidden = join(folder, `.part${i + 1}.webm.tmp`);
      copyFileSync(part, hidden);
      renameSync(hidden, join(folder, `part${i + 1}.webm`));
    });

    const documentId = await eventually(
      "the editorial document",
      async () => {
        const docs = await json<{ id: string; name: string }[]>(`${server.url}/api/editorial/documents`);
        return docs.find((d) => d.name === DOCUMENT_NAME)?.id;
      },
      INGEST_TIMEOUT_MS,
    );
    const segments = () =>
      json<SegmentRecord[]>(`${server.url}/api/editorial/documents/${documentId}/segments`);
    await eventually(
      "both segments to be available with video",
      async () => {
        const all = await segments();
        return all.length === 2 && all.every((s) => s.status === "available" && s.has_video) ? all : undefined;
      },
      INGEST_TIMEOUT_MS,
    );
    await enrolProfile(server, recording.audio, PROFILE_NAME);

    return {
      server,
      documentId,
      documentName: DOCUMENT_NAME,
      profileName: PROFILE_NAME,
      segments,
      dispose: async () => {
        await server.dispose();
        rmSync(base, { recursive: true, force: true });
      },
    };
  } catch (failure) {
    await server.dispose();
    rmSync(base, { recursive: true, force: true });
    throw failure;
  }
}
