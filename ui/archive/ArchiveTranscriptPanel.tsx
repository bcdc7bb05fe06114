import { useRef } from "react";
import type { TranscriptLine } from "../api/types";
import { formatDuration } from "../common/formats";
import { useWindowedRows } from "../transcript/useWindowedRows";
import { WindowedList } from "../transcript/WindowedList";

interface ArchiveTranscriptPanelProps {
  lines: readonly TranscriptLine[];
  current: TranscriptLine | undefined;
  onSeek: (time: number) => void;
}

export function ArchiveTranscriptPanel({ lines, current, onSeek }: ArchiveTranscriptPanelProps) {
  // Only the lines near the visible part of the panel are drawn, so a long meeting opens at once.
  const scroller = useRef<HTMLDivElement>(null);
  const windowed = useWindowedRows({ count: lines.length, estimateSize: 32, scroller });
  return (
    <div ref={scroller} className="bg-surface-900 border border-surface-800 rounded-xl max-h-80 overflow-y-auto">
      <h2 className="px-4 py-3 text-sm font-medium text-surface-300 border-b border-surface-800">Transcript</h2>
      <div className="p-2">
        <WindowedList items={lines} windowed={windowed}>
          {(line, row) => (
            <button
              key={row.key}
              ref={row.measure}
              data-index={row.index}
              type="button"
              data-testid="archive-line"
              aria-current={line === current ? "true" : undefined}
              onClick={() => onSeek(line.start)}
              className={
                line === current
                  ? "flex w-full items-start gap-3 px-2 py-1.5 rounded-lg text-left text-sm bg-primary-600/20 text-primary-300"
                  : "flex w-full items-start gap-3 px-2 py-1.5 rounded-lg text-left text-sm text-surface-300 hover:bg-surface-800"
              }
            >
              <span className="font-mono text-xs text-surface-500 shrink-0 pt-0.5">{formatDuration(line.start)}</span>
              <span className="text-primary-400 shrink-0 max-w-[12rem] truncate" title={line.speaker}>
                {`[${line.speaker}]`}
              </span>
              <span dir="auto" className="min-w-0 flex-1 break-words text-start">
                {line.text}
              </span>
            </button>
          )}
        </WindowedList>
      </div>
    </div>
  );
}
