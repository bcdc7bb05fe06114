import { useState } from "react";
import { apiClient } from "../api/ApiClient";
import type { Meeting, MeetingType } from "../api/types";
import { MEETING_TYPE_OPTIONS } from "./meetingText";
import { Spinner } from "../common/Spinner";

interface Props {
  open: boolean;
  onClose: () => void;
  onCreated: (meeting: Meeting) => void;
}

const INPUT =
  "w-full bg-surface-800 border border-surface-600 rounded-lg px-3 py-1.5 text-sm text-surface-100 placeholder-surface-500 focus:outline-none focus:border-primary-500";

export function NewMeetingForm({ open, onClose, onCreated }: Props) {
  const [title, setTitle] = useState("");
  const [meetingType, setMeetingType] = useState<MeetingType>("regular");
  const [bodyName, setBodyName] = useState("");
  const [creating, setCreating] = useState(false);

  async function create() {
    if (creating || title.trim() === "") return;
    setCreating(true);
    try {
      const meeting = await apiClient.createMeeting({
        title,
        meeting_type: meetingType,
        ...(bodyName === "" ? {} : { body_name: bodyName }),
      });
      setTitle("");
      onCreated(meeting);
    } catch (error) {
      console.error("Creating the meeting failed:", error);
    } finally {
      setCreating(false);
    }
  }

  if (!open) return null;
  return (
    <div className="bg-surface-900 border border-surface-700 rounded-xl p-4 space-y-3">
      <div className="grid grid-cols-3 gap-3">
        <label className="col-span-2 space-y-1 text-sm text-surface-400">
          <span>Title</span>
          <input
            className={INPUT}
            value={title}
            placeholder="City Council Regular Meeting"
            onChange={(event) => setTitle(event.target.value)}
          />
        </label>
        <label className="space-y-1 text-sm text-surface-400">
          <span>Type</span>
          <select
            className={INPUT}
            value={meetingType}
            onChange={(event) => setMeetingType(event.target.value as MeetingType)}
          >
            {MEETING_TYPE_OPTIONS.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </label>
      </div>
      <label className="block space-y-1 text-sm text-surface-400">
        <span>Body Name</span>
        <input
          className={INPUT}
          value={bodyName}
          placeholder="City Council"
          onChange={(event) => setBodyName(event.target.value)}
        />
      </label>
      <div className="flex justify-end gap-2">
        <button
          type="button"
          onClick={onClose}
          className="px-3 py-1.5 bg-surface-700 hover:bg-surface-600 text-surface-300 text-sm rounded-lg transition-colors"
        >
          Cancel
        </button>
        <button
          type="button"
          disabled={creating || title.trim() === ""}
          onClick={() => void create()}
          className="flex items-center gap-1.5 px-3 py-1.5 bg-primary-600 hover:bg-primary-700 disabled:bg-surface-700 text-white text-sm rounded-lg transition-colors"
        >
          {creating ? <Spinner size={14} /> : null}
          Create
        </button>
      </div>
    </div>
  );
}
