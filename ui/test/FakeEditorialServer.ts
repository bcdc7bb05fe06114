// A small in-memory editorial server answering the pages' requests over the fake fetch.

import type { DocumentSegment, EditorialDocument } from "../api/operations/editorial";
import { fakeFetch, jsonReply, type FetchCall } from "./fakeFetch";

type Held = { call: FetchCall; release: (reply?: Response) => void };

/**
 * Documents and segments kept the way the server keeps them: a claim takes an available
 * segment, a release gives back the caller's own claim, anything else is refused.
 */
export class FakeEditorialServer {
  documents: EditorialDocument[] = [];
  segments: Record<string, DocumentSegment[]> = {};
  files: Record<string, string> = {};
  /** Paths (endsWith) whose requests wait until the test lets them go. */
  holding: string[] = [];
  held: Held[] = [];
  /** A reply given instead of the usual one, once per listed path (endsWith). */
  overrides: { path: string; reply: () => Response }[] = [];
  calls: FetchCall[];

  constructor() {
    this.calls = fakeFetch((call) => this.answer(call));
  }

  add(document: EditorialDocument, segments: DocumentSegment[] = []) {
    this.documents.push(document);
    this.segments[document.id] = segments;
    return document;
  }

  requests(method: string, pathEnd: string) {
    return this.calls.filter((c) => c.method === method && new URL(c.url).pathname.endsWith(pathEnd));
  }

  private answer(call: FetchCall): Response | Promise<Response> {
    const path = new URL(call.url).pathname;
    const override = this.overrides.findIndex((o) => path.endsWith(o.path));
    if (override !== -1) return this.overrides.splice(override, 1)[0].reply();
    if (this.holding.some((p) => path.endsWith(p))) {
      // The reply is computed when the test lets it go, from the state at that moment,
      // unless the test hands one in.
      return new Promise<Response>((resolve) => {
        this.held.push({ call, release: (reply) => resolve(reply ?? this.reply(call)) });
      });
    }
    return this.reply(call);
  }

  private reply(call: FetchCall): Response {
    const url = new URL(call.url);
    const parts = url.pathname.split("/").slice(3); // after /api/editorial
    const name = url.searchParams.get("editor_name") ?? "";
    if (parts[0] === "documents" && parts.length === 1) return jsonReply(this.documents);
    if (parts[0] === "documents") {
      const document = this.documents.find((d) => d.id === parts[1]);
      if (!document) return jsonReply({ detail: "Document not found" }, 404);
      if (parts.length === 2) return jsonReply(document);
      if (parts[2] === "segments") return jsonReply(this.segments[document.id] ?? []);
      if (parts[2] === "merge") return jsonReply({ export_files: { docx: `${document.name}.docx` } });
      if (parts[2] === "download") {
        const body = this.files[parts[3]];
        return body === undefined ? jsonReply({ detail: "Not found" }, 404) : new Response(body);
      }
      if (parts[2] === "upload-docx") return jsonReply({ export_files: { docx: "edited.docx" }, total_segments: 7 });
    }
    if (parts[0] === "segments") {
      const segment = Object.values(this.segments).flat().find((s) => s.id === parts[1]);
      if (!segment) return jsonReply({ detail: "Segment not found" }, 404);
      if (parts[2] === "claim") {
        if (segment.status === "available") Object.assign(segment, { status: "claimed", claimed_by: name });
        else if (segment.claimed_by !== name) return jsonReply({ detail: `Claimed by ${segment.claimed_by}` }, 409);
        return new Response(null, { status: 204 });
      }
      if (parts[2] === "release") {
        if (segment.claimed_by !== name) return jsonReply({ detail: `Claimed by ${segment.claimed_by}` }, 409);
        Object.assign(segment, { status: "available", claimed_by: null });
        return new Response(null, { status: 204 });
      }
    }
    return jsonReply({ detail: "Not found" }, 404);
  }

  /** Lets the oldest held request matching the path go. */
  release(pathEnd: string, reply?: Response) {
    const index = this.held.findIndex((h) => new URL(h.call.url).pathname.endsWith(pathEnd));
    if (index === -1) throw new Error(`nothing held for ${pathEnd}`);
    this.held.splice(index, 1)[0].release(reply);
  }
}
