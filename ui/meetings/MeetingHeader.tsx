import { Globe, Lock, Trash2 } from "lucide-react";
import type { Meeting } from "../api/types";
import { BackButton } from "../common/BackButton";
import { capitalizeWords } from "./meetingText";

interface Props {
  meeting: Meeting;
  onBack: () => void;
  onPublish: (publish: boolean) => void;
  onDelete: () => void;
}

export function MeetingHeader({ meeting, onBack, onPublish, onDelete }: Props) {
  const published = meeting.status === "published";
  return (
    <div className="flex items-start justify-between gap-4">
      {/* A long title breaks inside its words, so the buttons at the right stay in the window. */}
      <div className="flex items-start gap-2 min-w-0">
        <BackButton onClick={onBack} />
        <div className="min-w-0">
          <h1 className="text-xl font-semibold text-surface-100 [overflow-wrap:anywhere]">{meeting.title}</h1>
          <div className="flex items-center gap-3 text-sm text-surface-500 mt-1 min-w-0">
            {meeting.body_name ? (
              <span className="truncate" title={meeting.body_name}>
                {meeting.body_name}
              </span>
            ) : null}
            <span>{capitalizeWords(meeting.meeting_type)}</span>
            <span
              className={
                published
                  ? "px-2 py-0.5 rounded-full text-xs bg-emerald-500/20 text-emerald-300 shrink-0"
                  : "px-2 py-0.5 rounded-full text-xs bg-surface-600 text-surface-300 shrink-0"
              }
            >
              {meeting.status}
            </span>
          </div>
        </div>
      </div>
      <div className="flex items-center gap-2 shrink-0">
        {published ? (
          <button
            type="button"
            onClick={() => onPublish(false)}
            className="flex items-center gap-1.5 px-3 py-1.5 bg-surface-700 text-surface-300 text-sm rounded-lg"
          >
            <Lock size={14} aria-hidden="true" /> Unpublish
          </button>
        ) : (
          <button
            type="button"
            onClick={() => onPublish(true)}
            className="flex items-center gap-1.5 px-3 py-1.5 bg-emerald-600 hover:bg-emerald-500 text-white text-sm rounded-lg"
          >
            <Globe size={14} aria-hidden="true" /> Publish
          </button>
        )}
        <button
          type="button"
          aria-label="Delete meeting"
          onClick={onDelete}
          className="p-1.5 rounded text-surface-400 hover:text-red-400 transition-colors"
        >
          <Trash2 size={16} aria-hidden="true" />
        </button>
      </div>
    </div>
  );
}
