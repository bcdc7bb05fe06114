import { CircleCheck } from "lucide-react";
import type { SegmentStatus } from "../api/operations/editorial";

export const SEGMENT_STATUS: Readonly<Record<SegmentStatus, { label: string; className: string }>> = {
  pending: { label: "Pending", className: "bg-surface-600 text-surface-300" },
  available: { label: "Available", className: "bg-emerald-500/20 text-emerald-300" },
  claimed: { label: "Claimed", className: "bg-yellow-500/20 text-yellow-300" },
  in_review: { label: "In Review", className: "bg-blue-500/20 text-blue-300" },
  reviewed: { label: "Reviewed", className: "bg-emerald-500/20 text-emerald-300" },
};

/** The status pill; a status outside the table shows its own text on a plain chip. */
export function SegmentStatusChip({ status }: { status: string }) {
  const look = (SEGMENT_STATUS as Record<string, { label: string; className: string } | undefined>)[status];
  const className = look?.className ?? "bg-surface-700 text-surface-300";
  return (
    <span className={`inline-flex items-center gap-1 px-2 py-0.5 rounded-full text-xs ${className}`}>
      {status === "reviewed" && <CircleCheck size={12} aria-hidden="true" />}
      {look?.label ?? status}
    </span>
  );
}
