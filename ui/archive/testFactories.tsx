// Small builders shared by this folder's tests.

import { Route, Routes, useLocation } from "react-router";
import type { AgendaItem, ArchiveSearchHit, Attendee, IndexPoint, Meeting, TranscriptLine, VideoPart } from "../api/types";
import { ArchiveViewerPage } from "./ArchiveViewerPage";
import { MeetingArchivePage } from "./MeetingArchivePage";

let counter = 0;

export function makeMeeting(fields: Partial<Meeting> = {}): Meeting {
  counter += 1;
  return {
    id: `m${counter}`,
    title: `Meeting ${counter}`,
    meeting_type: "regular",
    body_name: "City Council",
    status: "published",
    is_public: true,
    scheduled_start: "2025-03-04T18:30:00",
    ...fields,
  };
}

export function makeArchiveHit(fields: Partial<ArchiveSearchHit> = {}): ArchiveSearchHit {
  counter += 1;
  return { document_id: `d${counter}`, document_name: `Council ${counter}`, text: `said ${counter}`, speaker: "Clerk", start: 5, ...fields };
}

export function makeLine(start: number, end: number, speaker: string, text: string): TranscriptLine {
  return { start, end, speaker, text };
}

export function makePart(id: string, offset?: number, duration?: number): VideoPart {
  const part: VideoPart = { id, video_url: `/api/archive/video/${id}.mp4` };
  if (offset !== undefined) part.offset = offset;
  if (duration !== undefined) part.duration = duration;
  return part;
}

export function makeAttendee(fields: Partial<Attendee> = {}): Attendee {
  counter += 1;
  return { id: `a${counter}`, name: `Member ${counter}`, role: "member", attendance: "present", ...fields };
}

export function makeAgendaItem(fields: Partial<AgendaItem> = {}): AgendaItem {
  counter += 1;
  return { id: `g${counter}`, title: `Item ${counter}`, item_type: "discussion", ...fields };
}

export function makeIndexPoint(fields: Partial<IndexPoint> = {}): IndexPoint {
  counter += 1;
  return { id: `i${counter}`, category: "topic", label: `Point ${counter}`, video_timestamp: 0, ...fields };
}

export function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

export function ArchiveRoutes() {
  return (
    <>
      <Routes>
        <Route path="/archive" element={<MeetingArchivePage />} />
        <Route path="/archive/:meetingId" element={<ArchiveViewerPage />} />
      </Routes>
      <Where />
    </>
  );
}
