// Small builders of records shared by every folder's tests: each fills what the record needs
// and takes any field the test cares about.

import type { ArchiveSearchHit, VideoPart } from "../api/operations/archive";
import type { DocumentSegment, EditorialDocument } from "../api/operations/editorial";
import type { Job, JobResult } from "../api/operations/jobs";
import type { Motion } from "../api/operations/meetings";
import type { SearchHit } from "../api/operations/search";
import type { SpeakerProfile } from "../api/operations/speakers";
import type { WatchConfig } from "../api/operations/watch";
import type { AgendaItem, Attendee, IndexPoint, Meeting, TranscriptLine } from "../api/types";
import type { BackendServer } from "../api/useAppStore";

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

/** A published meeting of a named body with a start, as the archive lists them. */
export function makePublishedMeeting(fields: Partial<Meeting> = {}): Meeting {
  return makeMeeting({
    body_name: "City Council",
    status: "published",
    is_public: true,
    scheduled_start: "2025-03-04T18:30:00",
    ...fields,
  });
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

/** The segment "s1" as Ana holds it in review, with two lines of video. */
export function makeSegmentInReview(fields: Partial<DocumentSegment> = {}): DocumentSegment {
  return makeSegment({
    id: "s1",
    original_filename: "council-part1.mp4",
    status: "in_review",
    claimed_by: "Ana",
    has_video: true,
    transcript_segments: [makeLineBetween(0, 4, "SPEAKER_00", "Good morning all"), makeLineBetween(4, 9, "SPEAKER_01", "Thank you chair")],
    ...fields,
  });
}

export function makeServer(fields: Partial<BackendServer> = {}): BackendServer {
  return { id: "srv-1", name: "gpu2", url: "http://gpu2:8765", enabled: true, priority: 1, ...fields };
}

export function makeWatchConfig(fields: Partial<WatchConfig> = {}): WatchConfig {
  return {
    enabled: false, infolder: "", outfolder: "", poll_interval: 5, default_model: "base",
    default_diarize: true, auto_delete_source: false, output_name_template: "{original}",
    default_output_formats: ["json", "txt"], editorial_mode: false, editorial_overlap_seconds: 2,
    video_dir: "", preserve_video: false, ...fields,
  };
}

export function makeSearchHit(fields: Partial<SearchHit> = {}): SearchHit {
  counter += 1;
  return {
    document_id: `d${counter}`,
    document_name: `Council ${counter}`,
    segment_index: 0,
    text: `line ${counter}`,
    speaker: "Clerk",
    start: 10,
    end: 14,
    ...fields,
  };
}

export function makeArchiveHit(fields: Partial<ArchiveSearchHit> = {}): ArchiveSearchHit {
  counter += 1;
  return { document_id: `d${counter}`, document_name: `Council ${counter}`, text: `said ${counter}`, speaker: "Clerk", start: 5, ...fields };
}

export function makeVideoPart(id: string, offset?: number, duration?: number): VideoPart {
  const part: VideoPart = { id, video_url: `/api/archive/video/${id}.mp4` };
  if (offset !== undefined) part.offset = offset;
  if (duration !== undefined) part.duration = duration;
  return part;
}

export function makeIndexPoint(fields: Partial<IndexPoint> = {}): IndexPoint {
  counter += 1;
  return { id: `i${counter}`, category: "topic", label: `Point ${counter}`, video_timestamp: 0, ...fields };
}
