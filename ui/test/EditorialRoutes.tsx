import { Route, Routes } from "react-router";
import { EditorialDocumentPage } from "../editorial/EditorialDocumentPage";
import { EditorialReviewPage } from "../editorial/EditorialReviewPage";
import { Where } from "./routerProbes";

/** The editorial list and document pages behind their routes; the segment editor is a stand-in. */
export function EditorialRoutes() {
  return (
    <>
      <Routes>
        <Route path="/editorial" element={<EditorialReviewPage />} />
        <Route path="/editorial/:docId" element={<EditorialDocumentPage />} />
        <Route path="/editorial/:docId/segment/:segmentId" element={<p>segment editor</p>} />
      </Routes>
      <Where />
    </>
  );
}
