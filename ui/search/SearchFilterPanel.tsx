import { X } from "lucide-react";
import { hasFilter, NO_FILTERS, type SearchFilters } from "./searchParams";
import { AnyOrOneSelect } from "../common/AnyOrOneSelect";

interface SearchFilterPanelProps {
  filters: SearchFilters;
  speakers: readonly string[];
  onChange: (filters: SearchFilters) => void;
}

const FIELD = "w-full px-3 py-2 bg-surface-800 border border-surface-700 rounded-lg text-sm text-surface-100 focus:outline-none focus:border-primary-500";
const LABEL = "block text-xs font-medium text-surface-400 mb-1";

export function SearchFilterPanel({ filters, speakers, onChange }: SearchFilterPanelProps) {
  const set = (key: keyof SearchFilters) => (value: string) => onChange({ ...filters, [key]: value });
  return (
    // Four columns only where each still shows "All speakers" and a whole date.
    <div className="grid grid-cols-2 lg:grid-cols-4 gap-4 p-4 bg-surface-900 border border-surface-800 rounded-xl">
      <div>
        <label htmlFor="search-speaker" className={LABEL}>
          Speaker
        </label>
        <AnyOrOneSelect
          id="search-speaker"
          anyText="All speakers"
          options={speakers}
          value={filters.speaker}
          onChange={set("speaker")}
          className={FIELD}
        />
      </div>
      <div>
        <label htmlFor="search-date-from" className={LABEL}>
          From Date
        </label>
        <input
          id="search-date-from"
          type="date"
          value={filters.dateFrom}
          onChange={(e) => set("dateFrom")(e.target.value)}
          className={FIELD}
        />
      </div>
      <div>
        <label htmlFor="search-date-to" className={LABEL}>
          To Date
        </label>
        <input
          id="search-date-to"
          type="date"
          value={filters.dateTo}
          onChange={(e) => set("dateTo")(e.target.value)}
          className={FIELD}
        />
      </div>
      <div>
        <label htmlFor="search-category" className={LABEL}>
          Category
        </label>
        <input
          id="search-category"
          type="text"
          placeholder="Any category"
          value={filters.category}
          onChange={(e) => set("category")(e.target.value)}
          className={FIELD}
        />
      </div>
      {hasFilter(filters) && (
        <button
          type="button"
          onClick={() => onChange(NO_FILTERS)}
          className="col-span-full flex items-center gap-1 text-xs text-surface-400 hover:text-surface-200 justify-self-start"
        >
          <X size={12} aria-hidden="true" />
          Clear filters
        </button>
      )}
    </div>
  );
}
