import { Scissors, Trash2 } from "lucide-react";
import { memo, useLayoutEffect, useRef } from "react";
import type { SpeakerProfile } from "../api/operations/speakers";
import { formatDuration } from "../common/formats";
import type { EditorLine } from "./lineOps";
import { profileMatches } from "./profileMatches";

export interface LineActions {
  edit: (key: string, field: "speaker" | "text", value: string) => void;
  split: (key: string) => void;
  remove: (key: string) => void;
  seek: (seconds: number) => void;
  openList: (key: string, filter: string) => void;
  closeListLater: (key: string) => void;
  pick: (key: string, name: string) => void;
}

interface LineCardProps {
  line: EditorLine;
  readOnly: boolean;
  profiles: readonly SpeakerProfile[];
  /** The filter of this line's open profile list; none while it is closed. */
  filter: string | null;
  actions: LineActions;
}

// Memoised: a keystroke in one line redraws that card only, which keeps typing quick in
// long segments.
export const LineCard = memo(function LineCard({ line, readOnly, profiles, filter, actions }: LineCardProps) {
  const key = line._key;
  const text = useRef<HTMLTextAreaElement>(null);
  // The box grows with its line, so a long line is read whole rather than behind a scroll.
  useLayoutEffect(() => {
    const box = text.current;
    if (!box) return;
    box.style.height = "auto";
    box.style.height = `${box.scrollHeight + box.offsetHeight - box.clientHeight}px`;
  }, [line.text]);
  const listShown = filter !== null && profiles.length > 0;
  const matches = listShown ? profileMatches(profiles, filter) : [];
  return (
    <div
      data-testid="line-card"
      className="group bg-surface-900 border border-surface-800 rounded-lg p-3 space-y-2"
    >
      <div className="flex items-center gap-2">
        <div className="relative">
          <input
            aria-label="Speaker"
            dir="auto"
            className="w-40 bg-surface-800 border border-surface-700 rounded px-2 py-1 text-xs text-surface-100 focus:outline-none focus:border-primary-500 disabled:opacity-50"
            value={line.speaker}
            disabled={readOnly}
            onFocus={() => actions.openList(key, line.speaker)}
            onChange={(event) => {
              actions.edit(key, "speaker", event.target.value);
              actions.openList(key, event.target.value);
            }}
            onBlur={() => actions.closeListLater(key)}
          />
          {listShown && (
            <ul
              role="listbox"
              className="absolute left-0 top-full mt-1 z-30 w-48 max-h-32 overflow-y-auto rounded bg-surface-800 border border-surface-700 shadow-lg"
            >
              {matches.length === 0 ? (
                <li className="px-2 py-1 text-xs italic text-surface-500">No matching profiles</li>
              ) : (
                matches.map((profile) => (
                  <li
                    key={profile.id}
                    role="option"
                    aria-selected={false}
                    className="px-2 py-1 text-xs text-surface-200 hover:bg-surface-700 cursor-pointer"
                    onMouseDown={(event) => {
                      // The press must not take the focus from the input.
                      event.preventDefault();
                      actions.pick(key, profile.name);
                    }}
                  >
                    {`${profile.name} (${profile.sample_count} samples)`}
                  </li>
                ))
              )}
            </ul>
          )}
        </div>
        <button type="button" className="font-mono text-xs text-surface-400 hover:text-primary-400" onClick={() => actions.seek(line.start)}>
          {formatDuration(line.start)}
        </button>
        <span className="text-xs text-surface-600">-</span>
        <button type="button" className="font-mono text-xs text-surface-400 hover:text-primary-400" onClick={() => actions.seek(line.end)}>
          {formatDuration(line.end)}
        </button>
        {!readOnly && (
          <div className="ml-auto flex items-center gap-1 opacity-0 group-hover:opacity-100">
            <button type="button" title="Split segment" className="p-1 text-surface-500 hover:text-primary-400" onClick={() => actions.split(key)}>
              <Scissors size={12} />
            </button>
            <button type="button" title="Delete segment" className="p-1 text-surface-500 hover:text-red-400" onClick={() => actions.remove(key)}>
              <Trash2 size={12} />
            </button>
          </div>
        )}
      </div>
      <textarea
        ref={text}
        aria-label="Text"
        dir="auto"
        rows={2}
        className="w-full resize-none bg-surface-800 border border-surface-700 rounded px-2 py-1 text-sm text-surface-100 focus:outline-none focus:border-primary-500 disabled:opacity-50"
        value={line.text}
        disabled={readOnly}
        onChange={(event) => actions.edit(key, "text", event.target.value)}
      />
    </div>
  );
});
