import type { SearchParams } from "../api/operations/search";

/** The page's four filters, each a text; empty means not set. */
export interface SearchFilters {
  speaker: string;
  dateFrom: string;
  dateTo: string;
  category: string;
}

export const NO_FILTERS: SearchFilters = { speaker: "", dateFrom: "", dateTo: "", category: "" };

export const PAGE_SIZE = 50;

export function hasFilter(filters: SearchFilters): boolean {
  return Object.values(filters).some((value) => value !== "");
}

/** The query goes as typed; a filter goes only when set. */
export function buildSearchParams(query: string, filters: SearchFilters): SearchParams {
  const params: SearchParams = { q: query, limit: PAGE_SIZE };
  if (filters.speaker !== "") params.speaker = filters.speaker;
  if (filters.dateFrom !== "") params.date_from = filters.dateFrom;
  if (filters.dateTo !== "") params.date_to = filters.dateTo;
  if (filters.category !== "") params.category = filters.category;
  return params;
}

export function resultCount(total: number): string {
  return `${total} result${total === 1 ? "" : "s"} found`;
}
