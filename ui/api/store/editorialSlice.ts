// Editorial documents, their segments, and the editor's name.

import { apiClient } from "../ApiClient";
import type { DocumentSegment, EditorialDocument } from "../operations/editorial";
import { load, type Slice } from "./slice";

export interface EditorialSlice {
  editorName: string;
  documents: EditorialDocument[];
  /**
   * The segments of each loaded document under its id. A page shows the entry of its own
   * document, so rows of another document never stand in while its own load runs, and a late
   * reply for another document cannot replace them.
   */
  segmentsByDocument: Record<string, DocumentSegment[]>;

  setEditorName: (name: string) => void;
  refreshDocuments: () => Promise<void>;
  loadDocumentSegments: (documentId: string) => Promise<void>;
}

const NO_SEGMENTS: readonly DocumentSegment[] = Object.freeze([]);

/** Selector of one document's segments; the same empty list until its first load. */
export function segmentsOf(documentId: string) {
  return (state: EditorialSlice): readonly DocumentSegment[] =>
    state.segmentsByDocument[documentId] ?? NO_SEGMENTS;
}

/**
 * Numbers the loads of each list; a reply applies only when no later load of the same list has
 * applied already, so a slow periodic load never puts older data over newer.
 */
export function newestFirst() {
  const issued = new Map<string, number>();
  const applied = new Map<string, number>();
  return <T>(list: string, apply: (value: T) => void) => {
    const ticket = (issued.get(list) ?? 0) + 1;
    issued.set(list, ticket);
    return (value: T) => {
      if (ticket < (applied.get(list) ?? 0)) return;
      applied.set(list, ticket);
      apply(value);
    };
  };
}

export const createEditorialSlice: Slice<EditorialSlice> = (set, get) => {
  const inOrder = newestFirst();
  return {
    editorName: "",
    documents: [],
    segmentsByDocument: {},

    setEditorName: (name) => set({ editorName: name }),

    refreshDocuments: () =>
      load(
        "Failed to refresh documents:",
        () => apiClient.listDocuments(),
        inOrder("documents", (documents: EditorialDocument[]) => set({ documents })),
      ),

    // Each document's loads are ordered among themselves; another document's reply has its
    // own entry and never competes.
    loadDocumentSegments: (documentId) =>
      load(
        "Failed to load document segments:",
        () => apiClient.listDocumentSegments(documentId),
        inOrder(`segments:${documentId}`, (segments: DocumentSegment[]) =>
          set({ segmentsByDocument: { ...get().segmentsByDocument, [documentId]: segments } }),
        ),
      ),
  };
};
