import { Plus } from "lucide-react";
import { useCallback, useMemo, useRef, useState } from "react";
import { useWindowedRows } from "../transcript/useWindowedRows";
import { WindowedList } from "../transcript/WindowedList";
import type { SpeakerProfile } from "../api/operations/speakers";
import { LineCard, type LineActions } from "./LineCard";
import { addLine, deleteLine, editLine, splitLine, type EditorLine } from "./lineOps";

export const LIST_CLOSE_DELAY_MS = 200;

type Update = (change: (lines: readonly EditorLine[]) => EditorLine[]) => void;

interface TranscriptPanelProps {
  lines: readonly EditorLine[];
  profiles: readonly SpeakerProfile[];
  readOnly: boolean;
  lastSaved: number | null;
  update: Update;
  onSeek: (seconds: number) => void;
}

interface ListState {
  key: string | null;
  filter: string;
}

export function TranscriptPanel({ lines, profiles, readOnly, lastSaved, update, onSeek }: TranscriptPanelProps) {
  const [list, setList] = useState<ListState>({ key: null, filter: "" });
  const seek = useRef(onSeek);
  seek.current = onSeek;

  // Stable, so that only the card whose line changed redraws.
  const actions = useMemo<LineActions>(
    () => ({
      edit: (key, field, value) => update((all) => editLine(all, key, field, value)),
      split: (key) => update((all) => splitLine(all, key)),
      remove: (key) => update((all) => deleteLine(all, key)),
      seek: (seconds) => seek.current(seconds),
      openList: (key, filter) => setList({ key, filter }),
      // Only this line's list closes: focus may already have opened another one.
      closeListLater: (key) =>
        setTimeout(() => setList((open) => (open.key === key ? { key: null, filter: "" } : open)), LIST_CLOSE_DELAY_MS),
      pick: (key, name) => {
        update((all) => editLine(all, key, "speaker", name));
        setList({ key: null, filter: "" });
      },
    }),
    [update],
  );
  // Only the cards near the visible part of the panel are mounted; a card's text lives in the
  // editor's lines, so a card that scrolls away and back loses no typing.
  const scroller = useRef<HTMLDivElement>(null);
  const windowed = useWindowedRows({
    count: lines.length,
    estimateSize: 120,
    gap: 8,
    scroller,
    getItemKey: useCallback((index: number) => lines[index]?._key ?? index, [lines]),
  });

  return (
    <div className="flex flex-col min-h-0 max-h-[70vh] bg-surface-900/50 border border-surface-800 rounded-xl">
      <div className="flex items-center justify-between px-4 py-3 border-b border-surface-800">
        <h2 className="text-sm font-semibold text-surface-200">{`Transcript (${lines.length} segments)`}</h2>
        {lastSaved !== null && (
          <span className="text-xs text-surface-500">{`Saved ${Math.round((Date.now() - lastSaved) / 1000)}s ago`}</span>
        )}
      </div>
      <div ref={scroller} data-testid="transcript-scroller" className="flex-1 overflow-y-auto p-3">
        <WindowedList items={lines} windowed={windowed} className="space-y-2">
          {(line, row) => (
            <div key={row.key} ref={row.measure} data-index={row.index}>
              <LineCard
                line={line}
                readOnly={readOnly}
                profiles={profiles}
                filter={list.key === line._key ? list.filter : null}
                actions={actions}
              />
            </div>
          )}
        </WindowedList>
        {!readOnly && (
          <button
            type="button"
            className="mt-2 w-full flex items-center justify-center gap-2 py-2 rounded-lg border border-dashed border-surface-700 text-sm text-surface-400 hover:text-surface-200 hover:border-surface-500"
            onClick={() => update(addLine)}
          >
            <Plus size={14} />
            Add Segment
          </button>
        )}
      </div>
    </div>
  );
}
