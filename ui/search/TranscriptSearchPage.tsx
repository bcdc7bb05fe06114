import { Loader2, Search } from "lucide-react";
import { useState } from "react";
import { useNavigate } from "react-router";
import { useAppStore } from "../api/useAppStore";
import { SearchFilterPanel } from "./SearchFilterPanel";
import { SearchHitList } from "./SearchHitList";
import { NO_FILTERS, resultCount, type SearchFilters } from "./searchParams";
import { useTranscriptSearch } from "./useTranscriptSearch";
import { SearchBox } from "../common/SearchBox";
import { ErrorBox } from "../common/ErrorBox";
import { FiltersToggle } from "../common/FiltersToggle";

export function TranscriptSearchPage() {
  const storedQuery = useAppStore((s) => s.searchQuery);
  const hits = useAppStore((s) => s.searchResults);
  const total = useAppStore((s) => s.searchTotal);
  const [query, setQuery] = useState(storedQuery);
  const [filters, setFilters] = useState<SearchFilters>(NO_FILTERS);
  const [filtersOpen, setFiltersOpen] = useState(false);
  const { searching, error, speakers, run } = useTranscriptSearch();
  const navigate = useNavigate();

  const submit = () => void run(query, filters);
  const blank = query.trim() === "";

  return (
    <div className="max-w-5xl mx-auto p-6 space-y-6">
      <h1 className="text-2xl font-bold text-surface-100">Search Transcripts</h1>

      <div className="flex gap-2">
        <SearchBox
          label="Search query"
          placeholder="Search across all transcripts..."
          value={query}
          onChange={setQuery}
          onSubmit={submit}
        />
        <button
          type="button"
          onClick={submit}
          disabled={searching || blank}
          className="flex items-center gap-2 px-4 py-2.5 bg-primary-600 hover:bg-primary-500 text-white rounded-lg font-medium disabled:opacity-50 disabled:cursor-not-allowed"
        >
          {searching ? (
            <Loader2 size={18} className="animate-spin" aria-hidden="true" data-testid="search-spinner" />
          ) : (
            <Search size={18} aria-hidden="true" />
          )}
          Search
        </button>
        <FiltersToggle open={filtersOpen} onToggle={() => setFiltersOpen((open) => !open)} />
      </div>

      {filtersOpen && <SearchFilterPanel filters={filters} speakers={speakers} onChange={setFilters} />}

      {error !== "" && (
        <ErrorBox text={error} />
      )}

      {hits.length > 0 && <p className="text-sm text-surface-400">{resultCount(total)}</p>}

      {hits.length > 0 ? (
        <SearchHitList hits={hits} onOpen={(documentId) => navigate(`/editorial/${encodeURIComponent(documentId)}`)} />
      ) : storedQuery === "" ? (
        <div className="text-center py-16 text-surface-500">
          <Search size={48} className="mx-auto mb-4 opacity-30" aria-hidden="true" />
          <p>Enter a search query to find text across all transcripts</p>
        </div>
      ) : searching ? null : (
        <div className="text-center py-16 text-surface-500">
          <Search size={48} className="mx-auto mb-4 opacity-30" aria-hidden="true" />
          <p>{`No results found for "${storedQuery}"`}</p>
        </div>
      )}
    </div>
  );
}
