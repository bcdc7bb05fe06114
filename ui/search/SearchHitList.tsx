import type { SearchHit } from "../api/operations/search";
import { useWindowedRows } from "../transcript/useWindowedRows";
import { SearchHitCard } from "./SearchHitCard";

interface SearchHitListProps {
  hits: readonly SearchHit[];
  onOpen: (documentId: string) => void;
}

/** The hits, of which only those near the visible part of the page are drawn. */
export function SearchHitList({ hits, onOpen }: SearchHitListProps) {
  const { listRef, virtualizer, rows, padding } = useWindowedRows<HTMLDivElement>({
    count: hits.length,
    estimateSize: 110,
    gap: 12,
  });
  return (
    <div ref={listRef} className="space-y-3" style={padding}>
      {rows.map((row) => {
        const hit = hits[row.index];
        return (
          <div key={`${hit.document_id}:${hit.segment_index}:${hit.start}:${row.index}`} ref={virtualizer.measureElement} data-index={row.index}>
            <SearchHitCard hit={hit} onOpen={onOpen} />
          </div>
        );
      })}
    </div>
  );
}
