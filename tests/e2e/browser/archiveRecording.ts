// A published meeting with a real recording behind it: speech synthesised at run time over a
// test pattern, cut into two video parts that share a second of silence, dropped into an
// editorial folder of a real watch root, transcribed by the real server, linked with a
// meeting and published.

import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, renameSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { ServerProcess } from "./serverProcess";

export const FIRST_SENTENCE = "The meeting of the city council will now come to order.";
export const SECOND_SENTENCE = "The first item on the agenda is the budget for the public library.";
export const FOLDER_NAME = "Council";
export const BODY_NAME = "City Council";
export const MEETING_TITLE = "Council Budget Session";

export interface VideoPart {
  id: string;
  offset: number;
  duration: number;
  video_url: string;
}

export interface Line {
  start: number;
  end: number;
  speaker: string;
  text: string;
}

export interface PublishedRecording {
  server: ServerProcess;
  documentId: string;
  meetingId: string;
  /** The meeting's start, in the month before the current one (UTC). */
  scheduledStart: string;
  parts: VideoPart[];
  lines: Line[];
  dispose: () => Promise<void>;
}

function run(command: string, args: string[]) {
  execFileSync(command, args, { stdio: ["ignore", "ignore", "pipe"] });
}

function secondsOf(audio: string): number {
  return Number(execFileSync("soxi", ["-D", audio]).toString().trim());
}

// The test reads each reply's fields as the server's contract gives them.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
async function json(server: ServerProcess, method: string, path: string, body?: unknown): Promise<any> {
  const reply = await fetch(server.url + path, {
    method,
    headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await reply.text();
  if (!reply.ok) throw new Error(`${method} ${path}: ${reply.status} ${text}`);
  return text === "" ? {} : JSON.parse(text);
}

async function eventually<T>(what: string, limitMs: number, probe: () => Promise<T | undefined>): Promise<T> {
  const end = Date.now() + limitMs;
  while (Date.now() < end) {
    const value = await probe();
    if (value !== undefined) return value;
    await new Promise((wait) => setTimeout(wait, 300));
  }
  throw new Error(what);
}

/** The day before the current month begins: always in the previous month, whatever today is. */
function previousMonthStart(now = new Date()): string {
  const day = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), 1) - 24 * 3600 * 1000);
  return `${day.toISOString().slice(0, 10)}T18:00:00Z`;
}

function makeParts(media: string): string[] {
  const say = (name: string, text: string) => {
    const raw = join(media, `${name}-raw.wav`);
    const out = join(media, `${name}.wav`);
    run("flite", ["-voice", "slt", "-t", text, "-o", raw]);
    run("sox", [raw, "-r", "16000", "-c", "1", out]);
    return out;
  };
  const first = say("a", FIRST_SENTENCE);
  const second = say("b", SECOND_SENTENCE);
  const gap = join(media, "gap.wav");
  const whole = join(media, "whole.wav");
  run("sox", ["-n", "-r", "16000", "-c", "1", gap, "trim", "0", "2"]);
  run("sox", [gap, first, gap, second, gap, whole]);
  // Both cuts lie in the silence between the sentences, one second apart.
  const cut = 2 + secondsOf(first) + 1;
  const encode = ["-c:v", "libvpx", "-b:v", "300k", "-deadline", "realtime", "-c:a", "libopus"];
  const video = join(media, "whole.webm");
  run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=15", "-i", whole, "-shortest",
    ...encode, video]);
  const parts = [join(media, "part1.webm"), join(media, "part2.webm")];
  run("ffmpeg", ["-v", "error", "-y", "-i", video, "-t", (cut + 0.5).toFixed(3), ...encode, parts[0]]);
  run("ffmpeg", ["-v", "error", "-y", "-ss", (cut - 0.5).toFixed(3), "-i", video, ...encode, parts[1]]);
  return parts;
}

export async function publishRecording(): Promise<PublishedRecording> {
  const base = mkdtempSync(join(tmpdir(), "quorvel-archive-e2e-"));
  const media = join(base, "media");
  const root = join(base, "root");
  const dirs = { in: join(root, "in"), out: join(root, "out"), videos: join(root, "videos") };
  for (const dir of [media, ...Object.values(dirs)]) mkdirSync(dir, { recursive: true });
  const parts = makeParts(media);

  const server = await ServerProcess.create(["--watch-root", root]);
  const dispose = async () => {
    await server.dispose();
    rmSync(base, { recursive: true, force: true });
  };
  try {
    const config = await json(server, "GET", "/api/config/watch");
    await json(server, "PUT", "/api/config/watch", {
      ...config,
      enabled: true,
      infolder: dirs.in,
      outfolder: dirs.out,
      poll_interval: 1,
      default_model: "pocketsphinx-en-us",
      editorial_mode: true,
      editorial_overlap_seconds: 1,
      preserve_video: true,
      video_dir: dirs.videos,
    });
    const folder = join(dirs.in, FOLDER_NAME);
    mkdirSync(folder);
    // Each part appears whole under its final name, as a finished copy would.
    parts.forEach((part, index) => {
      const name = `part${index + 1}.webm`;
      copyFileSync(part, join(folder, `.${name}.tmp`));
      renameSync(join(folder, `.${name}.tmp`), join(folder, name));
    });

    const documentId = await eventually("the recording's document did not reach review", 90_000, async () => {
      const docs = await json(server, "GET", "/api/editorial/documents");
      return Array.isArray(docs) && docs.length === 1 && docs[0].status === "review" ? (docs[0].id as string) : undefined;
    });

    const scheduledStart = previousMonthStart();
    const meeting = await json(server, "POST", "/api/meetings", {
      title: MEETING_TITLE,
      meeting_type: "regular",
      body_name: BODY_NAME,
    });
    const meetingId = meeting.id as string;
    await json(server, "PUT", `/api/meetings/${meetingId}`, { document_id: documentId, scheduled_start: scheduledStart });
    await json(server, "POST", `/api/meetings/${meetingId}/publish`);

    const videoParts = await eventually("the meeting's two video parts were not served", 30_000, async () => {
      const reply = await json(server, "GET", `/api/archive/meetings/${meetingId}/video/segments`);
      return reply.segments?.length === 2 ? (reply.segments as VideoPart[]) : undefined;
    });
    const lines = (await json(server, "GET", `/api/archive/meetings/${meetingId}/transcript`)).segments as Line[];
    return { server, documentId, meetingId, scheduledStart, parts: videoParts, lines, dispose };
  } catch (failure) {
    await dispose();
    throw failure;
  }
}
