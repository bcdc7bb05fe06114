import type { ComponentType } from "react";
import { Navigate, Route, Routes, useLocation } from "react-router";
import { ArchiveViewerPage } from "../archive/ArchiveViewerPage";
import { MeetingArchivePage } from "../archive/MeetingArchivePage";
import { TranscriptSearchPage } from "../search/TranscriptSearchPage";
import { ResultsPage } from "../transcribe/ResultsPage";
import { SpeakerProfilesPage } from "../transcribe/SpeakerProfilesPage";
import { TranscribePage } from "../transcribe/TranscribePage";
import { placeholder } from "./RoutePlaceholder";

export interface RouteEntry {
  path: string;
  Page: ComponentType;
}

// Matching ignores letter case and a trailing "/"; parameters reach the pages decoded.
export const ROUTES: readonly RouteEntry[] = [
  { path: "/", Page: TranscribePage },
  { path: "/editorial", Page: placeholder("Editorial Review") },
  { path: "/editorial/:docId", Page: placeholder("Editorial Document") },
  { path: "/editorial/:docId/segment/:segmentId", Page: placeholder("Segment Editor") },
  { path: "/results", Page: ResultsPage },
  { path: "/results/:jobId", Page: ResultsPage },
  { path: "/speakers", Page: SpeakerProfilesPage },
  { path: "/search", Page: TranscriptSearchPage },
  { path: "/meetings", Page: placeholder("Meetings") },
  { path: "/meetings/:meetingId", Page: placeholder("Meeting Detail") },
  { path: "/meetings/:meetingId/roll-call", Page: placeholder("Roll Call") },
  { path: "/meetings/:meetingId/voting", Page: placeholder("Voting Panel") },
  { path: "/meetings/:meetingId/minutes", Page: placeholder("Generate Minutes") },
  { path: "/archive", Page: MeetingArchivePage },
  { path: "/archive/:meetingId", Page: ArchiveViewerPage },
  { path: "/settings", Page: placeholder("Settings") },
];

/** True when every segment of the path percent-decodes. */
export function decodesCleanly(pathname: string): boolean {
  try {
    for (const segment of pathname.split("/")) decodeURIComponent(segment);
    return true;
  } catch {
    return false;
  }
}

export function AppRoutes() {
  const { pathname } = useLocation();
  // A segment with a broken escape matches no route; the router would otherwise hand
  // the raw text to a page as if it were a parameter.
  if (!decodesCleanly(pathname)) return <Navigate to="/" />;
  return (
    <Routes>
      {ROUTES.map(({ path, Page }) => (
        <Route key={path} path={path} element={<Page />} />
      ))}
      <Route path="*" element={<Navigate to="/" />} />
    </Routes>
  );
}
