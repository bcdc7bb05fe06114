// Small builders of records and test doubles shared by every folder's tests.

import { useLocation, useNavigate } from "react-router";
import type {
  AgendaItem,
  Attendee,
  BackendServer,
  DocumentSegment,
  EditorialDocument,
  Job,
  JobResult,
  Meeting,
  Motion,
  SpeakerProfile,
  TranscriptLine,
} from "../api/types";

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

export function makeLineBetween(start: number, end: number, speaker: string, text: string): TranscriptLine {
  return { start, end, speaker, text };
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

export function makeMeeting(fields: Partial<Meeting> = {}): Meeting {
  counter += 1;
  return {
    id: `m${counter}`,
    title: `Meeting ${counter}`,
    meeting_type: "regular",
    status: "draft",
    is_public: false,
    ...fields,
  };
}

export function makeAttendee(fields: Partial<Attendee> = {}): Attendee {
  counter += 1;
  return { id: `a${counter}`, name: `Member ${counter}`, role: "member", ...fields };
}

export function makeAgendaItem(fields: Partial<AgendaItem> = {}): AgendaItem {
  counter += 1;
  return { id: `i${counter}`, title: `Item ${counter}`, item_type: "discussion", ...fields };
}

export function makeMotion(fields: Partial<Motion> = {}): Motion {
  counter += 1;
  return { id: `mo${counter}`, motion_text: `Motion ${counter}`, status: "pending", ...fields };
}

export function makeDocument(fields: Partial<EditorialDocument> = {}): EditorialDocument {
  counter += 1;
  return {
    id: `d${counter}`,
    name: `Document ${counter}`,
    status: "review",
    total_segments: 0,
    reviewed_segments: 0,
    updated_at: new Date().toISOString(),
    completed_at: null,
    ...fields,
  };
}

export function makeSegment(fields: Partial<DocumentSegment> = {}): DocumentSegment {
  counter += 1;
  return {
    id: `s${counter}`,
    segment_index: 0,
    original_filename: `part${counter}.mp4`,
    status: "available",
    claimed_by: null,
    reviewed_by: null,
    has_video: false,
    transcript_segments: [],
    ...fields,
  };
}

export function makeServer(fields: Partial<BackendServer> = {}): BackendServer {
  return { id: "srv-1", name: "gpu2", url: "http://gpu2:8765", enabled: true, priority: 1, ...fields };
}

/** Shows where the router is, so tests can see a navigation happen. */
export function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

/** A button that moves the router to `path`, as a link elsewhere in the app would. */
export function JumpTo({ path }: { path: string }) {
  const navigate = useNavigate();
  return (
    <button type="button" onClick={() => navigate(path)}>
      jump
    </button>
  );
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
