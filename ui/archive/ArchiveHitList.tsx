import type { ArchiveSearchHit } from "../api/operations/archive";
import { formatMinutesSeconds } from "../common/formats";
import { hitCount } from "./archiveText";

interface ArchiveHitListProps {
  hits: readonly ArchiveSearchHit[];
  onOpen: (documentId: string) => void;
  onClear: () => void;
}

export function ArchiveHitList({ hits, onOpen, onClear }: ArchiveHitListProps) {
  return (
    <div className="space-y-3">
      <p className="text-sm text-surface-400">{hitCount(hits.length)}</p>
      {hits.map((hit, index) => (
        <button
          key={`${hit.document_id}:${hit.start}:${index}`}
          type="button"
          data-testid="archive-hit"
          onClick={() => onOpen(hit.document_id)}
          className="block w-full text-left p-4 bg-surface-900 border border-surface-800 rounded-xl hover:border-surface-700 transition-colors"
        >
          <span className="block text-xs text-primary-400 mb-1">{hit.document_name}</span>
          <span dir="auto" className="block text-sm text-surface-200 text-start">
            {hit.text}
          </span>
          <span className="block mt-1 text-xs text-surface-500">
            {`${hit.speaker} | ${formatMinutesSeconds(hit.start)}`}
          </span>
        </button>
      ))}
      <button type="button" onClick={onClear} className="text-xs text-surface-400 hover:text-surface-200">
        Clear search
      </button>
    </div>
  );
}
