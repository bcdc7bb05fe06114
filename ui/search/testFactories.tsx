// Small builders shared by this folder's tests.

import { Link, Route, Routes } from "react-router";
import { Where } from "../test/factories";
import type { SearchHit } from "../api/types";
import { TranscriptSearchPage } from "./TranscriptSearchPage";

let counter = 0;

export function makeHit(fields: Partial<SearchHit> = {}): SearchHit {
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
