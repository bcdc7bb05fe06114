import { MapPin, Users } from "lucide-react";
import type { AgendaItem, Attendee, IndexPoint } from "../api/types";
import { formatDuration } from "../common/formats";
import { capitalised } from "./archiveText";

const PANEL = "bg-surface-900 border border-surface-800 rounded-xl p-4";
const HEADING = "flex items-center gap-2 text-sm font-medium text-surface-300 mb-3";
const ROW = "flex w-full items-center gap-2 px-2 py-1 rounded text-left text-sm text-surface-300 hover:bg-surface-800";

export function IndexPanel({ points, onSeek }: { points: readonly IndexPoint[]; onSeek: (time: number) => void }) {
  if (points.length === 0) return null;
  return (
    <section className={PANEL}>
      <h2 className={HEADING}>
        <MapPin size={16} className="text-primary-400" aria-hidden="true" />
        Index
      </h2>
      <div className="max-h-48 overflow-y-auto space-y-1">
        {points.map((point) => (
          <button key={point.id} type="button" onClick={() => onSeek(point.video_timestamp)} className={ROW}>
            <span className="font-mono text-xs text-surface-500 shrink-0">{formatDuration(point.video_timestamp)}</span>
            <span className="truncate">{point.label}</span>
          </button>
        ))}
      </div>
    </section>
  );
}

function hasNumber(item: AgendaItem): boolean {
  return item.item_number !== undefined && item.item_number !== null && item.item_number !== "";
}

export function AgendaPanel({ items, onSeek }: { items: readonly AgendaItem[]; onSeek: (time: number) => void }) {
  if (items.length === 0) return null;
  return (
    <section className={PANEL}>
      <h2 className={HEADING}>Agenda</h2>
      <div className="max-h-48 overflow-y-auto space-y-1">
        {items.map((item) => (
          <button
            key={item.id}
            type="button"
            onClick={() => {
              if (typeof item.video_timestamp === "number") onSeek(item.video_timestamp);
            }}
            className={ROW}
          >
            <span className="truncate">
              {hasNumber(item) ? `${item.item_number}. ${item.title}` : item.title}
            </span>
          </button>
        ))}
      </div>
    </section>
  );
}

function dotClass(attendance: Attendee["attendance"]): string {
  if (attendance === "present") return "w-2 h-2 rounded-full shrink-0 bg-emerald-400";
  if (attendance === "absent") return "w-2 h-2 rounded-full shrink-0 bg-red-400";
  return "w-2 h-2 rounded-full shrink-0 bg-surface-500";
}

export function AttendeesPanel({ attendees }: { attendees: readonly Attendee[] }) {
  if (attendees.length === 0) return null;
  return (
    <section className={PANEL}>
      <h2 className={HEADING}>
        <Users size={16} aria-hidden="true" />
        Attendees
      </h2>
      <ul className="max-h-36 overflow-y-auto space-y-1">
        {attendees.map((attendee, index) => (
          <li key={attendee.id ?? index} data-testid="archive-attendee" className="flex items-center gap-2 text-sm text-surface-300">
            <span data-testid="attendance-dot" className={`${dotClass(attendee.attendance)} shrink-0`} />
            {/* The name gives way; the role stays whole. */}
            <span className="truncate min-w-0" title={attendee.name}>
              {attendee.name}
            </span>
            {attendee.role !== "member" && (
              <span className="text-xs text-surface-500 shrink-0 whitespace-nowrap">{`(${capitalised(attendee.role)})`}</span>
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}
