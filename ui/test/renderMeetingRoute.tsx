import { Route, Routes } from "react-router";
import { GenerateMinutesPage } from "../meetings/GenerateMinutesPage";
import { MeetingDetailPage } from "../meetings/MeetingDetailPage";
import { MeetingsPage } from "../meetings/MeetingsPage";
import { RollCallPage } from "../meetings/RollCallPage";
import { VotingPanelPage } from "../meetings/VotingPanelPage";
import { renderWithStore } from "./renderWithStore";
import { Navigator, Where } from "./routerProbes";

/** The meeting pages behind their routes, connected, opened at `route`; `goTo` moves them. */
export function renderMeetingRoute(route: string) {
  return renderWithStore(
    <>
      <Routes>
        <Route path="/meetings" element={<MeetingsPage />} />
        <Route path="/meetings/:meetingId" element={<MeetingDetailPage />} />
        <Route path="/meetings/:meetingId/roll-call" element={<RollCallPage />} />
        <Route path="/meetings/:meetingId/voting" element={<VotingPanelPage />} />
        <Route path="/meetings/:meetingId/minutes" element={<GenerateMinutesPage />} />
        <Route path="*" element={null} />
      </Routes>
      <Where />
      <Navigator />
    </>,
    { route, state: { connected: true } },
  );
}
