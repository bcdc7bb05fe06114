import { Globe } from "lucide-react";
import type { Meeting } from "../api/types";
import { capitalised, datePart } from "./archiveText";

interface ArchiveMeetingCardProps {
  meeting: Meeting;
  onOpen: (meetingId: string) => void;
}

export function ArchiveMeetingCard({ meeting, onOpen }: ArchiveMeetingCardProps) {
  return (
    <button
      type="button"
      data-testid="archive-meeting"
      onClick={() => onOpen(meeting.id)}
      className="flex w-full items-center justify-between gap-4 text-left p-4 bg-surface-900 border border-surface-800 rounded-xl hover:border-surface-700 transition-colors"
    >
      <span className="block">
        <span className="block font-medium text-surface-100">{meeting.title}</span>
        <span className="flex flex-wrap gap-3 mt-1 text-xs text-surface-500">
          {meeting.body_name ? <span>{meeting.body_name}</span> : null}
          <span>{capitalised(meeting.meeting_type)}</span>
          {meeting.scheduled_start ? <span>{datePart(meeting.scheduled_start)}</span> : null}
        </span>
      </span>
      <Globe size={18} className="text-emerald-400 shrink-0" aria-hidden="true" />
    </button>
  );
}
