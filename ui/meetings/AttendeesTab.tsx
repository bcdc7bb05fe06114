import { Trash2, Users } from "lucide-react";
import { useNavigate } from "react-router";
import type { Attendee, AttendeeRole } from "../api/types";
import { ROLE_OPTIONS, roleLabel } from "./meetingText";
import { AddRow } from "./AddRow";

function attendanceStyle(attendance: string | undefined): string {
  if (attendance === "present") return "bg-emerald-500/20 text-emerald-300";
  if (attendance === "absent") return "bg-red-500/20 text-red-300";
  return "bg-surface-600 text-surface-400";
}

interface Props {
  meetingId: string;
  attendees: Attendee[];
  name: string;
  setName: (name: string) => void;
  role: AttendeeRole;
  setRole: (role: AttendeeRole) => void;
  adding: boolean;
  onAdd: () => void;
  onRemove: (attendee: Attendee) => void;
}

export function AttendeesTab({ meetingId, attendees, name, setName, role, setRole, adding, onAdd, onRemove }: Props) {
  const navigate = useNavigate();
  return (
    <div className="space-y-3">
      <AddRow
        textLabel="Attendee name"
        text={name}
        setText={setName}
        kindLabel="Attendee role"
        kind={role}
        setKind={setRole}
        kinds={ROLE_OPTIONS}
        adding={adding}
        onAdd={onAdd}
      />
      <ul className="space-y-1">
        {attendees.map((attendee) => (
          <li
            key={attendee.id}
            className="group bg-surface-900 border border-surface-700 rounded-lg px-3 py-2 flex items-center gap-3"
          >
            <span className="text-surface-100">{attendee.name}</span>
            {attendee.title ? <span className="text-xs text-surface-500">{attendee.title}</span> : null}
            <span className="px-2 py-0.5 rounded text-xs bg-surface-800 text-surface-300">
              {roleLabel(attendee.role)}
            </span>
            <span className={`px-2 py-0.5 rounded text-xs ${attendanceStyle(attendee.attendance)}`}>
              {attendee.attendance ?? ""}
            </span>
            <button
              type="button"
              aria-label={`Remove ${attendee.name}`}
              onClick={() => onRemove(attendee)}
              className="ml-auto p-1.5 rounded text-surface-400 hover:text-red-400 opacity-0 group-hover:opacity-100 transition-colors"
            >
              <Trash2 size={14} aria-hidden="true" />
            </button>
          </li>
        ))}
      </ul>
      {attendees.length > 0 ? (
        <button
          type="button"
          onClick={() => navigate(`/meetings/${meetingId}/roll-call`)}
          className="flex items-center gap-1.5 px-3 py-1.5 bg-primary-600 hover:bg-primary-700 text-white text-sm rounded-lg transition-colors"
        >
          <Users size={14} aria-hidden="true" /> Take Roll Call
        </button>
      ) : null}
    </div>
  );
}
