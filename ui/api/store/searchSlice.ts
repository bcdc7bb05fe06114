// The last transcript search, kept while the user moves between pages.

import type { SearchHit } from "../operations/search";
import type { Slice } from "./slice";

export interface SearchSlice {
  searchResults: SearchHit[];
  searchQuery: string;
  searchTotal: number;

  setSearchResults: (hits: SearchHit[], total: number) => void;
  setSearchQuery: (text: string) => void;
}

export const createSearchSlice: Slice<SearchSlice> = (set) => ({
  searchResults: [],
  searchQuery: "",
  searchTotal: 0,

  setSearchResults: (hits, total) => set({ searchResults: hits, searchTotal: total }),
  setSearchQuery: (text) => set({ searchQuery: text }),
});
