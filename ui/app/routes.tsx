import { Suspense, type ComponentType } from "react";
import { Navigate, Route, Routes, useLocation } from "react-router";
import { pageGroup } from "./pageGroup";
import { PageLoading } from "./PageLoading";

export interface RouteEntry {
  path: string;
  Page: ComponentType;
}

// One line per page group: each is its own chunk, loaded at the first visit to one of its pages.
const transcribe = pageGroup(() => import("../transcribe/transcribePages"));
const meetings = pageGroup(() => import("../meetings/meetingsPages"));
const editorial = pageGroup(() => import("../editorial/editorialPages"));
const settings = pageGroup(() => import("../settings/settingsPages"));
const editor = pageGroup(() => import("../editor/editorPages"));
const search = pageGroup(() => import("../search/searchPages"));
const archive = pageGroup(() => import("../archive/archivePages"));

// Matching ignores letter case and a trailing "/"; parameters reach the pages decoded.
export const ROUTES: readonly RouteEntry[] = [
  { path: "/", Page: transcribe("TranscribePage") },
  { path: "/editorial", Page: editorial("EditorialReviewPage") },
  { path: "/editorial/:docId", Page: editorial("EditorialDocumentPage") },
  { path: "/editorial/:docId/segment/:segmentId", Page: editor("SegmentEditorPage") },
  { path: "/results", Page: transcribe("ResultsPage") },
  { path: "/results/:jobId", Page: transcribe("ResultsPage") },
  { path: "/speakers", Page: transcribe("SpeakerProfilesPage") },
  { path: "/search", Page: search("TranscriptSearchPage") },
  { path: "/meetings", Page: meetings("MeetingsPage") },
  { path: "/meetings/:meetingId", Page: meetings("MeetingDetailPage") },
  { path: "/meetings/:meetingId/roll-call", Page: meetings("RollCallPage") },
  { path: "/meetings/:meetingId/voting", Page: meetings("VotingPanelPage") },
  { path: "/meetings/:meetingId/minutes", Page: meetings("GenerateMinutesPage") },
  { path: "/archive", Page: archive("MeetingArchivePage") },
  { path: "/archive/:meetingId", Page: archive("ArchiveViewerPage") },
  { path: "/settings", Page: settings("SettingsPage") },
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
    <Suspense fallback={<PageLoading />}>
      <Routes>
        {ROUTES.map(({ path, Page }) => (
          <Route key={path} path={path} element={<Page />} />
        ))}
        <Route path="*" element={<Navigate to="/" />} />
      </Routes>
    </Suspense>
  );
}
