import { CircleCheck, FileText } from "lucide-react";
import type { ReactNode } from "react";
import type { EditorialDocument } from "../api/operations/editorial";
import { formatRelativeTime } from "../common/formats";
import { DocumentStatusMark } from "./documentStatus";
import { progressPercent } from "./progress";

interface RowProps {
  document: EditorialDocument;
  onOpen: () => void;
}

/** One document as a card that opens it: its mark and name, something beside, details below. */
function DocumentCard({ name, mark, aside, onOpen, children }: {
  name: string;
  mark: ReactNode;
  aside: ReactNode;
  onOpen: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      onClick={onOpen}
      className="w-full text-left bg-surface-900 border border-surface-700 rounded-xl p-4 hover:bg-surface-800 transition-colors"
    >
      <div className="flex items-center justify-between gap-3">
        <span className="flex items-center gap-2 min-w-0 text-surface-200 font-medium">
          {mark}
          <span className="truncate">{name}</span>
        </span>
        {aside}
      </div>
      {children}
    </button>
  );
}

export function InProgressRow({ document, onOpen }: RowProps) {
  const percent = progressPercent(document.reviewed_segments, document.total_segments);
  return (
    <DocumentCard
      name={document.name}
      mark={<FileText size={16} className="text-surface-400" aria-hidden="true" />}
      aside={<DocumentStatusMark status={document.status} />}
      onOpen={onOpen}
    >
      <div className="flex items-center gap-3 mt-3">
        <div className="flex-1 h-2 bg-surface-700 rounded-full overflow-hidden">
          <div
            className="h-full bg-primary-500 rounded-full transition-all"
            style={{ width: `${percent}%` }}
            data-testid="document-progress"
          />
        </div>
        <span className="text-xs text-surface-400">
          {document.reviewed_segments}/{document.total_segments} segments
        </span>
      </div>
      <p className="text-xs text-surface-500 mt-2">Updated {formatRelativeTime(document.updated_at)}</p>
    </DocumentCard>
  );
}

export function CompletedRow({ document, onOpen }: RowProps) {
  return (
    <DocumentCard
      name={document.name}
      mark={<CircleCheck size={16} className="text-emerald-400" aria-hidden="true" />}
      aside={<span className="text-xs text-surface-400">{document.total_segments} segments</span>}
      onOpen={onOpen}
    >
      {document.completed_at && (
        <p className="text-xs text-surface-500 mt-2">Completed {formatRelativeTime(document.completed_at)}</p>
      )}
    </DocumentCard>
  );
}
