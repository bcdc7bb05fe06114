import { UserPlus } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useAppStore } from "../api/useAppStore";
import { suggestionsFor } from "./enrollText";
import type { Enrollment } from "./useEnrollment";

export function EnrollPanel({ enrollment }: { enrollment: Enrollment }) {
  const profiles = useAppStore((s) => s.profiles);
  const [listShown, setListShown] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const suggestions = suggestionsFor(profiles, enrollment.name);
  const canSave = enrollment.name.trim() !== "" && !enrollment.running;

  useEffect(() => {
    function onPress(event: MouseEvent) {
      if (box.current && !box.current.contains(event.target as Node)) setListShown(false);
    }
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, []);

  function save() {
    setListShown(false);
    void enrollment.submit();
  }

  return (
    <div
      data-testid="enroll-panel"
      className="bg-surface-900 border border-primary-500/30 rounded-lg p-3 space-y-2"
    >
      {/* The error takes a line of its own below, so a long one never squeezes the field. */}
      {/* The row wraps before anything crosses the panel's border: the field keeps its
          minimum width, and the buttons move to a line of their own when they do not fit. */}
      <div data-testid="enroll-row" className="flex flex-wrap items-center gap-x-3 gap-y-2">
        <UserPlus size={16} className="text-primary-400 shrink-0" aria-hidden="true" />
        <span className="text-sm text-surface-300 min-w-0 max-w-full truncate" title={`Save ${enrollment.label}'s voice as:`}>
          Save <strong>{enrollment.label}</strong>'s voice as:
        </span>
        <div ref={box} className="relative flex-1 min-w-[10rem]">
          <input
            type="text"
            autoFocus
            aria-label="Profile name"
            value={enrollment.name}
            placeholder="Name (e.g. Alice)"
            onChange={(event) => {
              enrollment.setName(event.target.value);
              setListShown(true);
            }}
            onFocus={() => setListShown(true)}
            onKeyDown={(event) => {
              if (event.key === "Enter") save();
            }}
            className="w-full bg-surface-800 border border-surface-600 rounded-lg px-3 py-1.5 text-sm text-surface-100 placeholder-surface-500 focus:outline-none focus:border-primary-500"
          />
          {listShown && suggestions.length > 0 && (
            <ul
              role="listbox"
              className="absolute top-full left-0 right-0 mt-1 bg-surface-800 border border-surface-600 rounded-lg shadow-lg z-10 overflow-hidden"
            >
              {suggestions.map((name) => (
                <li key={name} role="option" aria-selected={false}>
                  <button
                    type="button"
                    onClick={() => {
                      enrollment.setName(name);
                      setListShown(false);
                    }}
                    className="w-full text-left px-3 py-1.5 text-sm text-surface-200 hover:bg-surface-700 transition-colors"
                  >
                    {name}
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
        <div className="flex items-center gap-3 shrink-0">
          <button
            type="button"
            disabled={!canSave}
            onClick={save}
            className="px-3 py-1.5 bg-primary-600 hover:bg-primary-700 disabled:bg-surface-700 text-white text-sm rounded-lg transition-colors"
          >
            Save
          </button>
          <button
            type="button"
            onClick={() => {
              setListShown(false);
              enrollment.cancel();
            }}
            className="px-3 py-1.5 text-surface-400 hover:text-surface-200 text-sm transition-colors"
          >
            Cancel
          </button>
        </div>
      </div>
      {enrollment.error !== null && (
        <p role="alert" className="text-xs text-red-400 break-words">
          {enrollment.error}
        </p>
      )}
    </div>
  );
}
