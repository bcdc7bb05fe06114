// Small builders of records and test doubles shared by every folder's tests.

import { useLocation } from "react-router";
import type { Job, JobResult, SpeakerProfile, TranscriptLine } from "../api/types";

let counter = 0;

export function makeJob(fields: Partial<Job> = {}): Job {
  counter += 1;
  return {
    id: String(counter),
    status: "complete",
    original_filename: `recording-${counter}.wav`,
    file_size: 2048,
    model: "base",
    created_at: new Date().toISOString(),
    updated_at: new Date().toISOString(),
    completed_at: new Date().toISOString(),
    ...fields,
  };
}

export function makeLine(start: number, speaker: string, text: string): TranscriptLine {
  return { start, end: start + 1, speaker, text };
}

export function makeResult(fields: Partial<JobResult> = {}): JobResult {
  return {
    duration: 65.5,
    segments: [makeLine(0, "SPEAKER_00", "Good morning"), makeLine(65.5, "SPEAKER_01", "Hello")],
    speakers: ["SPEAKER_00", "SPEAKER_01"],
    speaker_matches: {},
    output_files: { json: "a.json", srt: "a.srt" },
    ...fields,
  };
}

export function makeProfile(fields: Partial<SpeakerProfile> = {}): SpeakerProfile {
  counter += 1;
  return {
    id: `p${counter}`,
    name: `Voice ${counter}`,
    sample_count: 1,
    updated_at: new Date().toISOString(),
    ...fields,
  };
}

/** Shows where the router is, so tests can see a navigation happen. */
export function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

/** A promise whose outcome the test decides. */
export function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}
