import { memo, useCallback, useMemo, type Ref } from "react";
import type { JobResult } from "../api/operations/jobs";
import type { TranscriptLine } from "../api/types";
import { formatTimestamp, speakerColor } from "../common/formats";
import { displayName, filterLines, type SpeakerNames } from "./transcriptText";
import { useWindowedRows } from "./useWindowedRows";
import { WindowedList } from "./WindowedList";

interface TranscriptLinesProps {
  result: JobResult | undefined;
  search: string;
  names: SpeakerNames;
}

interface LineRowProps {
  line: TranscriptLine;
  name: string;
  colour: string;
  index: number;
  measure: Ref<HTMLLIElement>;
}

// Rows are memoised so that a keystroke in the search field only touches rows that appear
// or disappear, which keeps typing quick on long meetings.
const LineRow = memo(function LineRow({ line, name, colour, index, measure }: LineRowProps) {
  return (
    // Items keep their own height at the top of the row, so a wrapping text does not stretch the badge.
    <li ref={measure} data-index={index} data-testid="transcript-line" className="flex items-start gap-3 py-1.5 hover:bg-surface-900/50 rounded-lg px-2">
      <span className="text-xs text-surface-600 font-mono w-24 shrink-0 pt-0.5">
        {formatTimestamp(line.start)}
      </span>
      <span
        title={name}
        data-testid="speaker-badge"
        className={`text-xs font-medium px-1.5 py-0.5 rounded border shrink-0 max-w-[12rem] truncate ${colour}`}
      >
        {name}
      </span>
      <span dir="auto" className="text-sm text-surface-200 flex-1 min-w-0 break-words text-start">
        {line.text}
      </span>
    </li>
  );
});

// Memoised too: a keystroke redraws the field first, and the list only once the deferred
// search text reaches it.
export const TranscriptLines = memo(function TranscriptLines({ result, search, names }: TranscriptLinesProps) {
  if (result === undefined) {
    return <div className="text-center py-16 text-surface-500">Loading...</div>;
  }
  if (result._error !== undefined) {
    return (
      <div className="text-center py-16 text-red-400" role="alert">
        <p>Failed to load result</p>
        <p className="text-sm text-surface-500">{result._error}</p>
      </div>
    );
  }
  return <LineList result={result} search={search} names={names} />;
});

// Only the lines near the visible part of the page are drawn, so a long meeting opens and
// filters as quickly as a short one.
function LineList({ result, search, names }: TranscriptLinesProps & { result: JobResult }) {
  const positions = useMemo(() => new Map(result.segments.map((line, index) => [line, index])), [result]);
  const shown = useMemo(() => filterLines(result.segments, search), [result, search]);
  const windowed = useWindowedRows({
    count: shown.length,
    estimateSize: 32,
    // Keyed by the line's place in the result, so a line keeps its measured height through filtering.
    getItemKey: useCallback((index: number) => positions.get(shown[index]) ?? -1 - index, [positions, shown]),
  });
  return (
    <WindowedList items={shown} windowed={windowed} as="ul" testId="transcript">
      {(line, row) => (
        <LineRow
          key={row.key}
          index={row.index}
          measure={row.measure}
          line={line}
          name={displayName(line.speaker, names)}
          colour={speakerColor(line.speaker, result.speakers)}
        />
      )}
    </WindowedList>
  );
}
