import { Save } from "lucide-react";
import { Spinner } from "../common/Spinner";
import type { WatchMessage } from "./useWatchConfig";

interface WatchSaveRowProps {
  dirty: boolean;
  saving: boolean;
  message: WatchMessage | null;
  onSave: () => void;
}

/** The save button, usable only with unsaved edits, and the outcome of the last save. */
export function WatchSaveRow({ dirty, saving, message, onSave }: WatchSaveRowProps) {
  return (
    <div className="flex items-center gap-3">
      <button
        type="button"
        onClick={onSave}
        disabled={!dirty || saving}
        className="flex items-center gap-2 px-4 py-2 rounded-lg text-sm font-medium bg-primary-600 text-white hover:bg-primary-500 disabled:opacity-50 transition-colors shrink-0 whitespace-nowrap"
      >
        {saving ? (
          <Spinner />
        ) : (
          <Save size={16} aria-hidden="true" />
        )}
        Save Watch Folder Settings
      </button>
      {message && (
        <span
          className={
            message.kind === "success"
              ? "text-sm text-emerald-400 min-w-0 [overflow-wrap:anywhere]"
              : "text-sm text-red-400 min-w-0 [overflow-wrap:anywhere]"
          }
        >
          {message.text}
        </span>
      )}
    </div>
  );
}
