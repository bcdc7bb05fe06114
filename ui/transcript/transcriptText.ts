// Text rules of a transcript wherever it is shown: display names, the line filter and the
// copy text.

import type { TranscriptLine } from "../api/types";
import { formatTimestamp } from "../common/formats";

export type SpeakerNames = Readonly<Record<string, string>>;

export function displayName(label: string, names: SpeakerNames): string {
  const name = names[label];
  return name ? name : label;
}

/** Lines whose text or speaker label holds the search text, ignoring case. */
export function filterLines(lines: readonly TranscriptLine[], search: string): readonly TranscriptLine[] {
  if (search === "") return lines;
  const needle = search.toLowerCase();
  return lines.filter(
    (line) => line.text.toLowerCase().includes(needle) || line.speaker.toLowerCase().includes(needle),
  );
}

/** Every line of the result, whatever the search shows, one per text line. */
export function copyText(lines: readonly TranscriptLine[], names: SpeakerNames): string {
  return lines
    .map((line) => `[${formatTimestamp(line.start)}] ${displayName(line.speaker, names)}: ${line.text}`)
    .join("\n");
}
