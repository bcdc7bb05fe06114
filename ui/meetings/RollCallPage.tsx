import { CircleCheck, Save } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useNavigate, useParams } from "react-router";
import { apiClient } from "../api/ApiClient";
import { BackButton } from "../common/BackButton";
import type { RollCallEntry } from "../api/operations/meetings";
import { ATTENDANCE_STATES, type AttendanceState, type Attendee } from "../api/types";
import { ATTENDANCE_STYLES, capitalizeFirst, roleLabel, UNSELECTED_CHOICE } from "./meetingText";
import { hasQuorum, isPresentState } from "./rules";
import { Spinner } from "../common/Spinner";

type Attendance = AttendanceState | "unknown";

const SAVED_NOTE_MS = 2000;

/** Mounted afresh per meeting id: the choices of one meeting never reach another's save. */
export function RollCallPage() {
  const { meetingId = "" } = useParams();
  return <RollCall key={meetingId} meetingId={meetingId} />;
}

function RollCall({ meetingId }: { meetingId: string }) {
  const navigate = useNavigate();
  const [attendees, setAttendees] = useState<Attendee[]>([]);
  const [attendance, setAttendance] = useState<Record<string, Attendance>>({});
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const savedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    if (meetingId === "") return;
    let current = true;
    apiClient
      .listAttendees(meetingId)
      .then((list) => {
        if (!current) return;
        setAttendees(list);
        setAttendance(Object.fromEntries(list.map((a) => [a.id, a.attendance ?? "unknown"])));
      })
      .catch((error) => console.error("Loading the attendees failed:", error));
    return () => {
      current = false;
      clearTimeout(savedTimer.current);
    };
  }, [meetingId]);

  const present = Object.values(attendance).filter((state) => isPresentState(state)).length;
  const quorum = hasQuorum(present, attendees.length);

  async function save() {
    if (meetingId === "") return;
    setSaving(true);
    const entries: RollCallEntry[] = Object.entries(attendance).map(([id, state]) => ({
      attendee_id: String(id),
      attendance: state,
    }));
    try {
      await apiClient.updateRollCall(meetingId, entries);
      setSaved(true);
      clearTimeout(savedTimer.current);
      savedTimer.current = setTimeout(() => setSaved(false), SAVED_NOTE_MS);
    } catch (error) {
      console.error("Saving the roll call failed:", error);
    } finally {
      setSaving(false);
    }
  }

  return (
    <div className="p-6 max-w-3xl mx-auto space-y-4">
      <div className="flex items-center gap-2">
        <BackButton onClick={() => navigate(`/meetings/${meetingId}`)} />
        <h1 className="text-xl font-semibold text-surface-100">Roll Call</h1>
      </div>
      <div className="bg-surface-900 border border-surface-700 rounded-xl">
        <div className="flex items-center justify-between p-4 border-b border-surface-700">
          <span className="text-sm text-surface-300">
            {present} of {attendees.length} present
          </span>
          <span
            className={
              quorum
                ? "px-2 py-0.5 rounded-full text-xs bg-emerald-500/20 text-emerald-300"
                : "px-2 py-0.5 rounded-full text-xs bg-red-500/20 text-red-300"
            }
          >
            Quorum: {quorum ? "Yes" : "No"}
          </span>
        </div>
        <ul className="divide-y divide-surface-700">
          {attendees.map((attendee) => (
            <li key={attendee.id} className="flex items-center gap-3 px-4 py-2">
              <div className="min-w-0 flex-1">
                <span className="text-surface-100">{attendee.name}</span>
                {attendee.title ? (
                  <span className="text-xs text-surface-500"> ({attendee.title})</span>
                ) : null}
                <span className="ml-2 text-xs text-surface-600">{roleLabel(attendee.role)}</span>
              </div>
              <div className="flex gap-1" role="group" aria-label={`Attendance of ${attendee.name}`}>
                {ATTENDANCE_STATES.map((state) => {
                  const selected = attendance[attendee.id] === state;
                  return (
                    <button
                      key={state}
                      type="button"
                      aria-pressed={selected}
                      onClick={() => setAttendance((map) => ({ ...map, [attendee.id]: state }))}
                      className={`px-2 py-1 rounded text-xs ${selected ? ATTENDANCE_STYLES[state] : UNSELECTED_CHOICE}`}
                    >
                      {capitalizeFirst(state)}
                    </button>
                  );
                })}
              </div>
            </li>
          ))}
        </ul>
      </div>
      <div className="flex items-center justify-end gap-3">
        {saved ? (
          <span className="flex items-center gap-1 text-sm text-emerald-400">
            <CircleCheck size={14} aria-hidden="true" /> Saved
          </span>
        ) : null}
        <button
          type="button"
          disabled={saving}
          onClick={() => void save()}
          className="flex items-center gap-1.5 px-3 py-1.5 bg-primary-600 hover:bg-primary-700 disabled:bg-surface-700 text-white text-sm rounded-lg transition-colors"
        >
          {saving ? <Spinner size={14} /> : <Save size={14} aria-hidden="true" />}
          Save Roll Call
        </button>
      </div>
    </div>
  );
}
