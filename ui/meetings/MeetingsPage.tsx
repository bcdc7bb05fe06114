import { Calendar, Globe, List, Lock, Plus } from "lucide-react";
import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { apiClient } from "../api/ApiClient";
import type { Meeting } from "../api/types";
import { capitalizeWords, datePart, meetingStatusStyle } from "./meetingText";
import { NewMeetingForm } from "./NewMeetingForm";
import { Spinner } from "../common/Spinner";

type ViewMode = "list" | "calendar";

export function MeetingsPage() {
  const navigate = useNavigate();
  const [meetings, setMeetings] = useState<Meeting[]>([]);
  const [loading, setLoading] = useState(true);
  const [viewMode, setViewMode] = useState<ViewMode>("list");
  const [formOpen, setFormOpen] = useState(false);

  useEffect(() => {
    let current = true;
    apiClient
      .listMeetings()
      .then((list) => current && setMeetings(list))
      .catch((error) => console.error("Loading meetings failed:", error))
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, []);

  return (
    <div className="p-6 max-w-5xl mx-auto space-y-4">
      <div className="flex items-center justify-between">
        <h1 className="text-xl font-semibold text-surface-100">Meetings</h1>
        <div className="flex items-center gap-2">
          <div className="flex rounded-lg border border-surface-700 overflow-hidden">
            <button
              type="button"
              aria-label="List view"
              aria-pressed={viewMode === "list"}
              onClick={() => setViewMode("list")}
              className={viewMode === "list" ? "p-1.5 bg-primary-600 text-white" : "p-1.5 text-surface-400"}
            >
              <List size={14} aria-hidden="true" />
            </button>
            <button
              type="button"
              aria-label="Calendar view"
              aria-pressed={viewMode === "calendar"}
              onClick={() => setViewMode("calendar")}
              className={viewMode === "calendar" ? "p-1.5 bg-primary-600 text-white" : "p-1.5 text-surface-400"}
            >
              <Calendar size={14} aria-hidden="true" />
            </button>
          </div>
          <button
            type="button"
            onClick={() => setFormOpen((open) => !open)}
            className="flex items-center gap-1.5 px-3 py-1.5 bg-primary-600 hover:bg-primary-700 text-white text-sm rounded-lg transition-colors"
          >
            <Plus size={14} aria-hidden="true" />
            New Meeting
          </button>
        </div>
      </div>
      {/* Kept mounted while closed so the typed values wait for the next opening. */}
      <NewMeetingForm
        open={formOpen}
        onClose={() => setFormOpen(false)}
        onCreated={(meeting) => {
          setFormOpen(false);
          navigate(`/meetings/${meeting.id}`);
        }}
      />
      {loading ? (
        <div className="flex items-center justify-center gap-2 py-16 text-surface-400">
          <Spinner />
          <span> Loading meetings...</span>
        </div>
      ) : meetings.length === 0 ? (
        <div className="text-center py-16 text-surface-500">
          <Calendar size={48} className="mx-auto mb-3 opacity-30" aria-hidden="true" />
          <p>No meetings yet. Create one to get started.</p>
        </div>
      ) : (
        <ul className="space-y-2">
          {meetings.map((meeting) => (
            <li key={meeting.id}>
              <MeetingCard meeting={meeting} onOpen={() => navigate(`/meetings/${meeting.id}`)} />
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function MeetingCard({ meeting, onOpen }: { meeting: Meeting; onOpen: () => void }) {
  return (
    <button
      type="button"
      onClick={onOpen}
      className="w-full bg-surface-900 border border-surface-700 hover:border-surface-600 rounded-lg p-4 flex items-center justify-between gap-4 text-left transition-colors"
    >
      <div className="min-w-0">
        <div className="font-medium text-surface-100">{meeting.title}</div>
        <div className="flex gap-3 text-xs text-surface-500 mt-1">
          {meeting.body_name ? <span>{meeting.body_name}</span> : null}
          <span>{capitalizeWords(meeting.meeting_type)}</span>
          {meeting.scheduled_start ? <span>{datePart(meeting.scheduled_start)}</span> : null}
        </div>
      </div>
      <div className="flex items-center gap-2 shrink-0">
        {meeting.is_public ? (
          <Globe size={14} className="text-emerald-400" aria-label="Public" />
        ) : (
          <Lock size={14} className="text-surface-500" aria-label="Not public" />
        )}
        <span className={`px-2 py-0.5 rounded-full text-xs ${meetingStatusStyle(meeting.status)}`}>
          {meeting.status}
        </span>
      </div>
    </button>
  );
}
