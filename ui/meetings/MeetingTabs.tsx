import { FileText, Gavel, ListOrdered, Users } from "lucide-react";
import type { LucideIcon } from "lucide-react";

export type MeetingTab = "details" | "attendees" | "agenda" | "motions" | "minutes";

export const MEETING_TABS: readonly { key: MeetingTab; label: (counts: TabCounts) => string; icon: LucideIcon }[] = [
  { key: "details", label: () => "Details", icon: FileText },
  { key: "attendees", label: ({ attendees }) => `Attendees (${attendees})`, icon: Users },
  { key: "agenda", label: ({ agenda }) => `Agenda (${agenda})`, icon: ListOrdered },
  { key: "motions", label: () => "Motions & Votes", icon: Gavel },
  { key: "minutes", label: () => "Minutes", icon: FileText },
];

export interface TabCounts {
  attendees: number;
  agenda: number;
}

interface Props {
  tab: MeetingTab;
  counts: TabCounts;
  onSelect: (tab: MeetingTab) => void;
}

export function MeetingTabBar({ tab, counts, onSelect }: Props) {
  return (
    // A tab too many for the row goes to the next one whole; its label never breaks.
    <div className="flex flex-wrap gap-x-1 border-b border-surface-700" role="tablist">
      {MEETING_TABS.map(({ key, label, icon: Icon }) => (
        <button
          key={key}
          type="button"
          role="tab"
          aria-selected={key === tab}
          onClick={() => onSelect(key)}
          className={
            key === tab
              ? "flex items-center gap-1.5 px-3 py-2 text-sm whitespace-nowrap border-b-2 border-primary-500 text-primary-400"
              : "flex items-center gap-1.5 px-3 py-2 text-sm whitespace-nowrap border-b-2 border-transparent text-surface-400 hover:text-surface-200"
          }
        >
          <Icon size={14} aria-hidden="true" />
          {label(counts)}
        </button>
      ))}
    </div>
  );
}
