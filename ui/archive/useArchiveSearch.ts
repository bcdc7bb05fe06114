// Search mode of the archive page. Every submit, and leaving search mode, retires the
// searches still under way: an older reply must neither replace a newer one nor bring back
// search mode after the user left it.

import { useCallback, useRef, useState } from "react";
import { apiClient } from "../api/ApiClient";
import type { ArchiveSearchFilter, ArchiveSearchHit } from "../api/operations/archive";

export interface ArchiveSearch {
  /** The hits of the last search, or null outside search mode. */
  hits: ArchiveSearchHit[] | null;
  search: (query: string, filter: ArchiveSearchFilter) => void;
  clear: () => void;
}

export function useArchiveSearch(): ArchiveSearch {
  const [hits, setHits] = useState<ArchiveSearchHit[] | null>(null);
  const ticket = useRef(0);

  const clear = useCallback(() => {
    ticket.current += 1;
    setHits(null);
  }, []);

  const search = useCallback(
    (query: string, filter: ArchiveSearchFilter) => {
      if (query.trim() === "") {
        clear();
        return;
      }
      const mine = ++ticket.current;
      apiClient.searchArchive(query, filter).then(
        (reply) => {
          if (mine === ticket.current) setHits(reply.results);
        },
        // A failed search changes nothing and says nothing.
        () => {},
      );
    },
    [clear],
  );

  return { hits, search, clear };
}
