import { useState } from "react";
import type { ArchiveSearchFilter } from "../api/operations/archive";
import { AnyOrOneSelect } from "../common/AnyOrOneSelect";
import { SearchBox } from "../common/SearchBox";
import { FiltersToggle } from "../common/FiltersToggle";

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
        <SearchBox label="Search archive" placeholder="Search archive..." value={query} onChange={setQuery} onSubmit={submit} />
        <button
          type="button"
          onClick={submit}
          className="px-4 py-2.5 bg-primary-600 hover:bg-primary-500 text-white rounded-lg font-medium"
        >
          Search
        </button>
        <FiltersToggle open={filtersOpen} onToggle={() => setFiltersOpen((open) => !open)} />
      </div>
      {filtersOpen && (
        <div className="grid grid-cols-2 md:grid-cols-4 gap-3">
          {speakers.length > 0 && (
            <AnyOrOneSelect label="Speaker" anyText="All speakers" options={speakers} value={speaker} onChange={setSpeaker} className={FIELD} />
          )}
          {bodies.length > 0 && (
            <AnyOrOneSelect label="Search body" anyText="All bodies" options={bodies} value={body} onChange={setBody} className={FIELD} />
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
