// Every time the viewer shows (transcript lines, agenda items, index points) counts from
// the start of the meeting. A meeting recorded in several parts gives each part its offset
// into the meeting and its duration, so a time maps to the part that holds it and to a
// position inside that part; the player's position maps back the same way.

import type { VideoPart } from "../api/operations/archive";
import type { TranscriptLine } from "../api/types";

export interface Placement {
  /** Index of the part to play. */
  part: number;
  /** Playback position inside that part, in seconds. */
  position: number;
}

type TimedPart = VideoPart & { offset: number };

function isTimed(parts: readonly VideoPart[]): parts is readonly TimedPart[] {
  return parts.every((p) => typeof p.offset === "number" && Number.isFinite(p.offset));
}

function endOf(parts: readonly TimedPart[], index: number): number {
  const { offset, duration } = parts[index];
  if (typeof duration === "number" && Number.isFinite(duration)) return offset + duration;
  return index + 1 < parts.length ? parts[index + 1].offset : Infinity;
}

/**
 * Where a meeting time plays. Parts without offsets carry no timeline: the time then
 * applies to the selected part as it is.
 */
export function placeTime(parts: readonly VideoPart[], time: number, selected: number): Placement {
  if (parts.length === 0 || !isTimed(parts)) return { part: selected, position: time };
  for (let i = 0; i < parts.length; i++) {
    if (parts[i].offset <= time && time < endOf(parts, i)) return { part: i, position: time - parts[i].offset };
  }
  // Before the first part or in a gap between parts: the next part to start, from its start.
  const next = parts.findIndex((p) => p.offset > time);
  if (next >= 0) return { part: next, position: 0 };
  // After the end: the end of the last part.
  const last = parts.length - 1;
  return { part: last, position: endOf(parts, last) - parts[last].offset };
}

/** The meeting time of a playback position in the selected part. */
export function meetingTime(parts: readonly VideoPart[], selected: number, position: number): number {
  if (!isTimed(parts) || parts[selected] === undefined) return position;
  return parts[selected].offset + position;
}

/** The first line, in list order, that covers the time; a line's end is not part of it. */
export function currentLine(lines: readonly TranscriptLine[], time: number): TranscriptLine | undefined {
  return lines.find((line) => line.start <= time && time < line.end);
}
