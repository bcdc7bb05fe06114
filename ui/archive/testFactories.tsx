// Builders of archive records and the archive pages behind their routes, for this folder's tests.

import { Route, Routes } from "react-router";
import type { ArchiveSearchHit, IndexPoint, Meeting, VideoPart } from "../api/types";
import { makeMeeting as makeDraftMeeting, Where } from "../test/factories";
import { ArchiveViewerPage } from "./ArchiveViewerPage";
import { MeetingArchivePage } from "./MeetingArchivePage";

let counter = 0;

/** A published meeting of a named body with a start, as the archive lists them. */
export function makeMeeting(fields: Partial<Meeting> = {}): Meeting {
  return makeDraftMeeting({
    body_name: "City Council",
    status: "published",
    is_public: true,
    scheduled_start: "2025-03-04T18:30:00",
    ...fields,
  });
}

export function makeArchiveHit(fields: Partial<ArchiveSearchHit> = {}): ArchiveSearchHit {
  counter += 1;
  return { document_id: `d${counter}`, document_name: `Council ${counter}`, text: `said ${counter}`, speaker: "Clerk", start: 5, ...fields };
}

export function makePart(id: string, offset?: number, duration?: number): VideoPart {
  const part: VideoPart = { id, video_url: `/api/archive/video/${id}.mp4` };
  if (offset !== undefined) part.offset = offset;
  if (duration !== undefined) part.duration = duration;
  return part;
}

export function makeIndexPoint(fields: Partial<IndexPoint> = {}): IndexPoint {
  counter += 1;
  return { id: `i${counter}`, category: "topic", label: `Point ${counter}`, video_timestamp: 0, ...fields };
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
