import { Eye, Hand } from "lucide-react";
import type { DocumentSegment } from "../api/operations/editorial";
import { segmentActions } from "./claimRules";
import { SegmentStatusChip } from "./segmentStatus";

interface SegmentRowProps {
  segment: DocumentSegment;
  editorName: string;
  /** A claim or release of this segment is under way. */
  busy: boolean;
  onGrab: () => void;
  onRelease: () => void;
  onOpen: () => void;
}

export function SegmentRow({ segment, editorName, busy, onGrab, onRelease, onOpen }: SegmentRowProps) {
  const actions = segmentActions(segment, editorName);
  return (
    <li className="flex items-center gap-3 bg-surface-900 border border-surface-700 rounded-lg px-4 py-3">
      <span className="w-8 text-right font-mono text-sm text-surface-500">{segment.segment_index + 1}</span>
      <span className="flex-1 min-w-0 truncate text-sm text-surface-200">{segment.original_filename}</span>
      <SegmentStatusChip status={segment.status} />
      {segment.claimed_by && <span className="text-xs text-surface-400">{segment.claimed_by}</span>}
      <span className="flex items-center gap-2">
        {actions.includes("grab") && (
          <button
            type="button"
            onClick={onGrab}
            disabled={busy}
            className="flex items-center gap-1 px-3 py-1.5 rounded-lg text-xs font-medium bg-emerald-600 text-white hover:bg-emerald-500 disabled:opacity-50 transition-colors"
          >
            <Hand size={14} aria-hidden="true" />
            Grab
          </button>
        )}
        {actions.includes("review") && (
          <button
            type="button"
            onClick={onOpen}
            className="flex items-center gap-1 px-3 py-1.5 rounded-lg text-xs font-medium bg-primary-600 text-white hover:bg-primary-500 transition-colors"
          >
            <Eye size={14} aria-hidden="true" />
            Review
          </button>
        )}
        {actions.includes("release") && (
          <button
            type="button"
            onClick={onRelease}
            disabled={busy}
            className="px-3 py-1.5 rounded-lg text-xs font-medium bg-surface-700 text-surface-200 hover:bg-surface-600 disabled:opacity-50 transition-colors"
          >
            Release
          </button>
        )}
        {actions.includes("view") && (
          <button
            type="button"
            onClick={onOpen}
            className="flex items-center gap-1 px-3 py-1.5 rounded-lg text-xs font-medium bg-surface-700 text-surface-200 hover:bg-surface-600 transition-colors"
          >
            <Eye size={14} aria-hidden="true" />
            View
          </button>
        )}
      </span>
    </li>
  );
}
