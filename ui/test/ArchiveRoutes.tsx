import { Route, Routes } from "react-router";
import { ArchiveViewerPage } from "../archive/ArchiveViewerPage";
import { MeetingArchivePage } from "../archive/MeetingArchivePage";
import { Where } from "./routerProbes";

/** The archive's two pages behind their routes. */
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
