import { Route, Routes } from "react-router";
import { SpeakerProfilesPage } from "../speakers/SpeakerProfilesPage";
import { ResultsPage } from "../transcribe/ResultsPage";
import { TranscribePage } from "../transcribe/TranscribePage";
import { Where } from "./routerProbes";

/** The three pages behind their routes, as the frame mounts them. */
export function PageRoutes() {
  return (
    <>
      <Routes>
        <Route path="/" element={<TranscribePage />} />
        <Route path="/results" element={<ResultsPage />} />
        <Route path="/results/:jobId" element={<ResultsPage />} />
        <Route path="/speakers" element={<SpeakerProfilesPage />} />
      </Routes>
      <Where />
    </>
  );
}
