// The segment editor behind its route, as the frame mounts it.

import { Route, Routes, useNavigate } from "react-router";
import type { SpeakerProfile } from "../api/operations/speakers";
import { SegmentEditorPage } from "../editor/SegmentEditorPage";
import { advance } from "./advance";
import { renderWithStore } from "./renderWithStore";
import { Where } from "./routerProbes";

function Jump({ to }: { to: string }) {
  const navigate = useNavigate();
  return (
    <button type="button" onClick={() => navigate(to)}>
      {`go ${to}`}
    </button>
  );
}

export function EditorRoutes() {
  return (
    <>
      <Routes>
        <Route path="/editorial/:docId/segment/:segmentId" element={<SegmentEditorPage />} />
        <Route path="/editorial/:docId" element={<p>document view</p>} />
      </Routes>
      <Where />
      <Jump to="/editorial/d1" />
      <Jump to="/editorial/d1/segment/s2" />
    </>
  );
}

/** Opens the editor and lets its first replies arrive (fake timers). */
export async function openEditor({
  editorName = "Ana",
  route = "/editorial/d1/segment/s1",
  profiles,
}: { editorName?: string; route?: string; profiles?: SpeakerProfile[] } = {}) {
  const view = renderWithStore(<EditorRoutes />, { route, state: { editorName, ...(profiles ? { profiles } : {}) } });
  await advance();
  return view;
}
