import { Clock, FileText, User } from "lucide-react";
import type { SearchHit } from "../api/operations/search";
import { formatDuration } from "../common/formats";

interface SearchHitCardProps {
  hit: SearchHit;
  onOpen: (documentId: string) => void;
}

export function SearchHitCard({ hit, onOpen }: SearchHitCardProps) {
  return (
    <button
      type="button"
      data-testid="search-hit"
      onClick={() => onOpen(hit.document_id)}
      className="block w-full text-left p-4 bg-surface-900 border border-surface-800 rounded-xl hover:border-surface-700 transition-colors"
    >
      <span className="flex items-center gap-2 mb-2">
        <FileText size={16} className="text-primary-400 shrink-0" aria-hidden="true" />
        <span className="text-sm font-medium text-surface-100">{hit.document_name}</span>
        {hit.document_category ? (
          <span data-testid="hit-category" className="text-xs px-2 py-0.5 rounded-full bg-surface-800 text-surface-400">
            {hit.document_category}
          </span>
        ) : null}
      </span>
      <span dir="auto" className="block text-sm text-surface-300 mb-2 text-start">
        {hit.text}
      </span>
      <span className="flex items-center gap-4 text-xs text-surface-500">
        <span className="flex items-center gap-1">
          <User size={12} aria-hidden="true" />
          {hit.speaker}
        </span>
        <span className="flex items-center gap-1">
          <Clock size={12} aria-hidden="true" />
          {`${formatDuration(hit.start)} - ${formatDuration(hit.end)}`}
        </span>
      </span>
    </button>
  );
}
