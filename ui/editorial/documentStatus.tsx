import { CircleCheck, ClipboardList, Clock, LoaderCircle, type LucideIcon } from "lucide-react";
import type { DocumentStatus } from "../api/operations/editorial";

export interface StatusLook {
  label: string;
  className: string;
  Icon: LucideIcon;
}

export const DOCUMENT_STATUS: Readonly<Record<DocumentStatus, StatusLook>> = {
  ingesting: { label: "Ingesting", className: "text-yellow-400", Icon: Clock },
  review: { label: "In Review", className: "text-blue-400", Icon: ClipboardList },
  // Drawn still: the list shows a state, not work under way on this page.
  merging: { label: "Merging", className: "text-purple-400", Icon: LoaderCircle },
  complete: { label: "Complete", className: "text-emerald-400", Icon: CircleCheck },
};

/** The status icon and label; a status outside the table shows as its own text. */
export function DocumentStatusMark({ status }: { status: string }) {
  const look = (DOCUMENT_STATUS as Record<string, StatusLook | undefined>)[status];
  if (!look) return <span className="text-xs text-surface-400">{status}</span>;
  const { Icon, label, className } = look;
  return (
    <span className={`flex items-center gap-1 ${className}`}>
      <Icon size={14} aria-hidden="true" />
      <span className="text-xs">{label}</span>
    </span>
  );
}
