// Runs the transcript search into the store. Replies can arrive out of order (Enter starts
// another search while one runs), so each search takes a ticket and only the newest one may
// touch the store or the page. The counter lives in the module, not the page: a search left
// running by an earlier visit must not overwrite one started after coming back.

import { useCallback, useRef, useState } from "react";
import { apiClient } from "../api/ApiClient";
import { useAppStore } from "../api/useAppStore";
import { messageOf } from "../common/messageOf";
import { buildSearchParams, type SearchFilters } from "./searchParams";

let newestTicket = 0;

export interface TranscriptSearch {
  searching: boolean;
  error: string;
  speakers: string[];
  run: (query: string, filters: SearchFilters) => Promise<void>;
}

export function useTranscriptSearch(): TranscriptSearch {
  const setSearchQuery = useAppStore((s) => s.setSearchQuery);
  const setSearchResults = useAppStore((s) => s.setSearchResults);
  const [searching, setSearching] = useState(false);
  const [error, setError] = useState("");
  const [speakers, setSpeakers] = useState<string[]>([]);
  // Read inside the running search, which must see names a search before it just loaded.
  const knownSpeakers = useRef<string[]>([]);

  const run = useCallback(
    async (query: string, filters: SearchFilters) => {
      if (query.trim() === "") return;
      const ticket = ++newestTicket;
      const isNewest = () => ticket === newestTicket;
      setSearching(true);
      setError("");
      setSearchQuery(query);
      try {
        const reply = await apiClient.search(buildSearchParams(query, filters));
        if (!isNewest()) return;
        setSearchResults(reply.results, reply.total);
        if (knownSpeakers.current.length === 0) {
          // A reply without the key means no names yet; they are asked again next time.
          const names = (await apiClient.searchSpeakers()) ?? [];
          knownSpeakers.current = names;
          setSpeakers(names);
        }
      } catch (failure) {
        if (isNewest()) setError(messageOf(failure, "Search failed"));
      } finally {
        if (isNewest()) setSearching(false);
      }
    },
    [setSearchQuery, setSearchResults],
  );

  return { searching, error, speakers, run };
}
