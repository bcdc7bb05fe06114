import { Link, Route, Routes } from "react-router";
import { TranscriptSearchPage } from "../search/TranscriptSearchPage";
import { Where } from "./routerProbes";

/** The search page behind its route, with a way out and back. */
export function SearchRoutes() {
  return (
    <>
      <Routes>
        <Route path="/search" element={<TranscriptSearchPage />} />
        <Route path="*" element={<Link to="/search">back to search</Link>} />
      </Routes>
      <Link to="/elsewhere">leave</Link>
      <Where />
    </>
  );
}
