import { Filter, Search } from "lucide-react";
import { useState } from "react";
import type { ArchiveSearchFilter } from "../api/types";

interface ArchiveSearchBarProps {
  onSearch: (query: string, filter: ArchiveSearchFilter) => void;
  speakers?: readonly string[];
  bodies?: readonly string[];
}

const FIELD = "w-full px-3 py-2 bg-surface-800 border border-surface-700 rounded-lg text-sm text-surface-100 focus:outline-none focus:border-primary-500";

export function ArchiveSearchBar({ onSearch, speakers = [], bodies = [] }: ArchiveSearchBarProps) {
  const [query, setQuery] = useState("");
  const [speaker, setSpeaker] = useState("");
  const [body, setBody] = useState("");
  const [dateFrom, setDateFrom] = useState("");
  const [dateTo, setDateTo] = useState("");
  const [filtersOpen, setFiltersOpen] = useState(false);

  const submit = () => {
    const filter: ArchiveSearchFilter = {};
    if (speaker !== "") filter.speaker = speaker;
    if (body !== "") filter.body_name = body;
    if (dateFrom !== "") filter.date_from = dateFrom;
    if (dateTo !== "") filter.date_to = dateTo;
    onSearch(query, filter);
  };

  return (
    <div className="space-y-3">
      <div className="flex gap-2">
        <div className="relative flex-1">
          <Search
            size={18}
            className="absolute left-3 top-1/2 -translate-y-1/2 text-surface-500"
            aria-hidden="true"
          />
          <input
            type="text"
            aria-label="Search archive"
            placeholder="Search archive..."
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") submit();
            }}
            className="w-full pl-10 pr-4 py-2.5 bg-surface-800 border border-surface-700 rounded-lg text-surface-100 placeholder-surface-500 focus:outline-none focus:border-primary-500"
          />
        </div>
        <button
          type="button"
          onClick={submit}
          className="px-4 py-2.5 bg-primary-600 hover:bg-primary-500 text-white rounded-lg font-medium"
        >
          Search
        </button>
        <button
          type="button"
          aria-label="Filters"
          aria-pressed={filtersOpen}
          onClick={() => setFiltersOpen((open) => !open)}
          className={
            filtersOpen
              ? "p-2.5 rounded-lg border bg-primary-600/20 border-primary-500 text-primary-400"
              : "p-2.5 rounded-lg border bg-surface-800 border-surface-700 text-surface-400 hover:text-surface-200"
          }
        >
          <Filter size={18} aria-hidden="true" />
        </button>
      </div>
      {filtersOpen && (
        <div className="grid grid-cols-2 md:grid-cols-4 gap-3">
          {speakers.length > 0 && (
            <select aria-label="Speaker" value={speaker} onChange={(e) => setSpeaker(e.target.value)} className={FIELD}>
              <option value="">All speakers</option>
              {speakers.map((name) => (
                <option key={name} value={name}>
                  {name}
                </option>
              ))}
            </select>
          )}
          {bodies.length > 0 && (
            <select aria-label="Search body" value={body} onChange={(e) => setBody(e.target.value)} className={FIELD}>
              <option value="">All bodies</option>
              {bodies.map((name) => (
                <option key={name} value={name}>
                  {name}
                </option>
              ))}
            </select>
          )}
          <input
            type="date"
            aria-label="From date"
            value={dateFrom}
            onChange={(e) => setDateFrom(e.target.value)}
            className={FIELD}
          />
          <input
            type="date"
            aria-label="To date"
            value={dateTo}
            onChange={(e) => setDateTo(e.target.value)}
            className={FIELD}
          />
        </div>
      )}
    </div>
  );
}
