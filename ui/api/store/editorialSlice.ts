// Editorial documents, their segments, and the editor's name.

import { apiClient } from "../ApiClient";
import type { DocumentSegment, EditorialDocument } from "../types";
import { load, type Slice } from "./slice";

export interface EditorialSlice {
  editorName: string;
  documents: EditorialDocument[];
  /** The segments of the document loaded last, whichever that was. */
  documentSegments: DocumentSegment[];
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

export const createEditorialSlice: Slice<EditorialSlice> = (set, get) => ({
  editorName: "",
  documents: [],
  documentSegments: [],
  segmentsByDocument: {},

  setEditorName: (name) => set({ editorName: name }),

  refreshDocuments: () =>
    load(
      "Failed to refresh documents:",
      () => apiClient.listDocuments(),
      (documents) => set({ documents }),
    ),

  loadDocumentSegments: (documentId) =>
    load(
      "Failed to load document segments:",
      () => apiClient.listDocumentSegments(documentId),
      (segments) =>
        set({
          documentSegments: segments,
          segmentsByDocument: { ...get().segmentsByDocument, [documentId]: segments },
        }),
    ),
});
