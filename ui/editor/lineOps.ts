import type { TranscriptLine } from "../api/types";

/** A line as the editor holds it: the server's record plus its client-only key. */
export type EditorLine = TranscriptLine & { _key: string };

let keyCounter = 0;

/** Never reset while the UI runs, so no two lines ever share a key. */
export function nextLineKey(): string {
  keyCounter += 1;
  return `seg-${keyCounter}`;
}

export function withKeys(lines: readonly TranscriptLine[]): EditorLine[] {
  return lines.map((line) => ({ ...line, _key: nextLineKey() }));
}

/** The lines as the server takes them: every field but the key, unchanged. */
export function withoutKeys(lines: readonly EditorLine[]): TranscriptLine[] {
  return lines.map(({ _key, ...line }) => {
    void _key;
    return line as TranscriptLine;
  });
}

export function editLine(
  lines: readonly EditorLine[],
  key: string,
  field: "speaker" | "text",
  value: string,
): EditorLine[] {
  return lines.map((line) => (line._key === key ? { ...line, [field]: value } : line));
}

export function deleteLine(lines: readonly EditorLine[], key: string): EditorLine[] {
  return lines.filter((line) => line._key !== key);
}

export function addLine(lines: readonly EditorLine[]): EditorLine[] {
  const start = lines.length > 0 ? lines[lines.length - 1].end : 0;
  return [...lines, { start, end: start + 5, speaker: "SPEAKER_00", text: "", _key: nextLineKey() }];
}

/** Cuts at the time middle; the first half keeps ceil(words / 2) words (an empty word counts). */
export function splitLine(lines: readonly EditorLine[], key: string): EditorLine[] {
  const index = lines.findIndex((line) => line._key === key);
  if (index === -1) return [...lines];
  const line = lines[index];
  const mid = (line.start + line.end) / 2;
  const words = line.text.split(" ");
  const k = Math.ceil(words.length / 2);
  const first: EditorLine = { ...line, end: mid, text: words.slice(0, k).join(" ") };
  const second: EditorLine = {
    start: mid,
    end: line.end,
    speaker: line.speaker,
    text: words.slice(k).join(" "),
    _key: nextLineKey(),
  };
  return [...lines.slice(0, index), first, second, ...lines.slice(index + 1)];
}

export function assignSpeaker(lines: readonly EditorLine[], label: string, name: string): EditorLine[] {
  return lines.map((line) => (line.speaker === label ? { ...line, speaker: name } : line));
}

/** Each distinct label with its line count, in order of first appearance. */
export function speakerCounts(lines: readonly EditorLine[]): [string, number][] {
  const counts = new Map<string, number>();
  for (const line of lines) counts.set(line.speaker, (counts.get(line.speaker) ?? 0) + 1);
  return [...counts];
}
