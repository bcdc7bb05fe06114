// Index points and annotations: labelled moments of a document's media.

import { path } from "../path";
import { form, raw } from "../query";
import type { Transport } from "../transport";
import type { IndexPoint, IndexPointCategory, ServerReply } from "../types";

export type AnnotationType = "bookmark" | "flag" | "note" | "correction" | "question";

export const ANNOTATION_TYPES: readonly AnnotationType[] = [
  "bookmark", "flag", "note", "correction", "question",
];
export const ANNOTATION_COLORS: Readonly<Record<AnnotationType, string>> = {
  bookmark: "#3b82f6",
  flag: "#ef4444",
  note: "#22c55e",
  correction: "#f59e0b",
  question: "#a855f7",
};

export interface NewIndexPoint {
  document_id: string;
  category: IndexPointCategory;
  label: string;
  video_timestamp: number;
  created_by: string;
}

export interface Annotation {
  id: string;
  document_id?: string;
  editor_name?: string;
  /** An unknown type is drawn as "bookmark". */
  annotation_type: AnnotationType | string;
  label: string;
  video_timestamp: number;
  color: string;
  resolved: boolean;
}

export interface NewAnnotation {
  document_id: string;
  editor_name: string;
  annotation_type: AnnotationType;
  label: string;
  video_timestamp: number;
  color: string;
}

export const markOperations = {
  listIndexPoints(this: Transport, documentId: string, category?: string): Promise<IndexPoint[]> {
    return this.request(`/api/index-points${form({ document_id: documentId }, { category })}`);
  },

  createIndexPoint(this: Transport, point: NewIndexPoint): Promise<IndexPoint> {
    return this.request("/api/index-points", { method: "POST", body: this.json(point) });
  },

  updateIndexPoint(
    this: Transport,
    indexPointId: string,
    changes: Partial<IndexPoint>,
  ): Promise<IndexPoint> {
    return this.request(path`/api/index-points/${indexPointId}`, {
      method: "PUT",
      body: this.json(changes),
    });
  },

  async deleteIndexPoint(this: Transport, indexPointId: string): Promise<void> {
    await this.request(path`/api/index-points/${indexPointId}`, { method: "DELETE" });
  },

  bulkCreateIndexPoints(this: Transport, documentId: string, meetingId: string): Promise<ServerReply> {
    const query = `${raw("document_id", documentId)}&meeting_id=${meetingId}`;
    return this.request(`/api/index-points/bulk${query}`, { method: "POST" });
  },

  listAnnotations(
    this: Transport,
    documentId: string,
    annotationType?: string,
    resolved?: boolean,
  ): Promise<Annotation[]> {
    const query = form(
      { document_id: documentId },
      {
        annotation_type: annotationType,
        resolved: resolved === undefined ? undefined : String(resolved),
      },
    );
    return this.request(`/api/annotations${query}`);
  },

  createAnnotation(this: Transport, annotation: NewAnnotation): Promise<Annotation> {
    return this.request("/api/annotations", { method: "POST", body: this.json(annotation) });
  },

  async resolveAnnotation(this: Transport, annotationId: string): Promise<void> {
    await this.request(path`/api/annotations/${annotationId}/resolve`, { method: "POST" });
  },

  async deleteAnnotation(this: Transport, annotationId: string): Promise<void> {
    await this.request(path`/api/annotations/${annotationId}`, { method: "DELETE" });
  },
};
