// Editorial documents, their segments and claims, merged exports and captions.

import { path } from "../path";
import { encoded, isGiven, raw } from "../query";
import type { Transport } from "../transport";
import type { ServerReply, TranscriptLine } from "../types";

export type DocumentStatus = "ingesting" | "review" | "merging" | "complete";
export type SegmentStatus = "pending" | "available" | "claimed" | "in_review" | "reviewed";

export const DOCUMENT_STATUSES: readonly DocumentStatus[] = ["ingesting", "review", "merging", "complete"];
export const SEGMENT_STATUSES: readonly SegmentStatus[] = [
  "pending", "available", "claimed", "in_review", "reviewed",
];

export interface EditorialDocument {
  id: string;
  name: string;
  status: DocumentStatus;
  total_segments: number;
  reviewed_segments: number;
  updated_at: string;
  completed_at?: string | null;
}

export interface DocumentSegment {
  id: string;
  segment_index: number;
  original_filename: string;
  status: SegmentStatus;
  claimed_by?: string | null;
  reviewed_by?: string | null;
  has_video: boolean;
  transcript_segments: TranscriptLine[];
}

export interface ExportReply {
  export_files: Record<string, string>;
  total_segments?: number;
}

async function segmentAction(
  transport: Transport,
  segmentId: string,
  action: "claim" | "release" | "start-review",
  editorName: string,
): Promise<void> {
  await transport.request(
    path`/api/editorial/segments/${segmentId}/${action}` + encoded("editor_name", editorName),
    { method: "POST" },
  );
}

/** Save-edit and submit-review carry the same body: the editor and the segment's lines. */
async function sendLines(
  transport: Transport,
  segmentId: string,
  action: "save-edit" | "submit-review",
  editorName: string,
  lines: TranscriptLine[],
): Promise<void> {
  await transport.request(path`/api/editorial/segments/${segmentId}/${action}`, {
    method: "POST",
    body: transport.json({ editor_name: editorName, segments: lines }),
  });
}

export const editorialOperations = {
  listDocuments(this: Transport, status?: string): Promise<EditorialDocument[]> {
    return this.request(`/api/editorial/documents${isGiven(status) ? raw("status", status) : ""}`);
  },

  getDocument(this: Transport, documentId: string): Promise<EditorialDocument> {
    return this.request(path`/api/editorial/documents/${documentId}`);
  },

  listDocumentSegments(this: Transport, documentId: string): Promise<DocumentSegment[]> {
    return this.request(path`/api/editorial/documents/${documentId}/segments`);
  },

  async claimSegment(this: Transport, segmentId: string, editorName: string): Promise<void> {
    await segmentAction(this, segmentId, "claim", editorName);
  },

  async releaseSegment(this: Transport, segmentId: string, editorName: string): Promise<void> {
    await segmentAction(this, segmentId, "release", editorName);
  },

  async startReview(this: Transport, segmentId: string, editorName: string): Promise<void> {
    await segmentAction(this, segmentId, "start-review", editorName);
  },

  async saveEdit(
    this: Transport,
    segmentId: string,
    editorName: string,
    lines: TranscriptLine[],
  ): Promise<void> {
    await sendLines(this, segmentId, "save-edit", editorName, lines);
  },

  async submitReview(
    this: Transport,
    segmentId: string,
    editorName: string,
    lines: TranscriptLine[],
  ): Promise<void> {
    await sendLines(this, segmentId, "submit-review", editorName, lines);
  },

  mergeDocument(this: Transport, documentId: string): Promise<ExportReply> {
    return this.request(path`/api/editorial/documents/${documentId}/merge`, { method: "POST" });
  },

  segmentVideoUrl(this: Transport, segmentId: string): string {
    return this.baseUrl + path`/api/editorial/segments/${segmentId}/video`;
  },

  documentDownloadUrl(this: Transport, documentId: string, filename: string): string {
    return this.baseUrl + path`/api/editorial/documents/${documentId}/download/${filename}`;
  },

  uploadEditedDocx(
    this: Transport,
    documentId: string,
    file: File,
    editorName?: string,
  ): Promise<ExportReply> {
    const body = new FormData();
    body.append("file", file);
    const query = isGiven(editorName) ? encoded("editor_name", editorName) : "";
    return this.upload(path`/api/editorial/documents/${documentId}/upload-docx` + query, body);
  },

  generateCaptions(
    this: Transport,
    documentId: string,
    options?: Record<string, unknown>,
  ): Promise<ServerReply> {
    return this.request(path`/api/editorial/documents/${documentId}/captions/generate`, {
      method: "POST",
      body: options === undefined ? undefined : this.json(options),
    });
  },

  previewCaptions(this: Transport, documentId: string, maxCues?: number): Promise<ServerReply> {
    const query = isGiven(maxCues) ? raw("max_cues", maxCues) : "";
    return this.request(path`/api/editorial/documents/${documentId}/captions/preview` + query);
  },

  captionDownloadUrl(this: Transport, documentId: string, format: string): string {
    return this.baseUrl + path`/api/editorial/documents/${documentId}/captions/${format}`;
  },
};
