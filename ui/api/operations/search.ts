// Transcript search over every document.

import { encoded, form, isGiven, raw } from "../query";
import type { Transport } from "../transport";
import type { ServerReply } from "../types";

export interface SearchParams {
  q: string;
  speaker?: string;
  document_id?: string;
  date_from?: string;
  date_to?: string;
  category?: string;
  limit?: number;
  offset?: number;
}

export interface SearchHit {
  document_id: string;
  document_name: string;
  document_category?: string;
  segment_index: number;
  text: string;
  speaker: string;
  start: number;
  end: number;
}

export interface SearchReply {
  results: SearchHit[];
  total: number;
}

export const searchOperations = {
  search(this: Transport, params: SearchParams): Promise<SearchReply> {
    const { q, speaker, document_id, date_from, date_to, category, limit, offset } = params;
    const query = form({ q }, { speaker, document_id, date_from, date_to, category, limit, offset });
    return this.request(`/api/search${query}`);
  },

  async searchSpeakers(this: Transport, documentId?: string): Promise<string[]> {
    const query = isGiven(documentId) ? raw("document_id", documentId) : "";
    return (await this.request<{ speakers: string[] }>(`/api/search/speakers${query}`)).speakers;
  },

  reindex(this: Transport): Promise<ServerReply> {
    return this.request("/api/search/reindex", { method: "POST" });
  },

  async searchSuggest(this: Transport, text: string): Promise<string[]> {
    const reply = await this.request<{ suggestions: string[] }>(
      `/api/search/suggest${encoded("q", text)}`,
    );
    return reply.suggestions;
  },
};
