import type { SearchHit } from "../api/operations/search";
import { useWindowedRows } from "../transcript/useWindowedRows";
import { WindowedList } from "../transcript/WindowedList";
import { SearchHitCard } from "./SearchHitCard";

interface SearchHitListProps {
  hits: readonly SearchHit[];
  onOpen: (documentId: string) => void;
}

/** The hits, of which only those near the visible part of the page are drawn. */
export function SearchHitList({ hits, onOpen }: SearchHitListProps) {
  const windowed = useWindowedRows({ count: hits.length, estimateSize: 110, gap: 12 });
  return (
    <WindowedList items={hits} windowed={windowed} className="space-y-3">
      {(hit, row) => (
        <div key={`${hit.document_id}:${hit.segment_index}:${hit.start}:${row.index}`} ref={row.measure} data-index={row.index}>
          <SearchHitCard hit={hit} onOpen={onOpen} />
        </div>
      )}
    </WindowedList>
  );
}
