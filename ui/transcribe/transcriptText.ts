// Text rules of the Results page: display names, the line filter, the copy text and the
// enrolment messages.

import type { SpeakerProfile, TranscriptLine } from "../api/types";
import { formatTimestamp } from "../app/formats";

export type SpeakerNames = Readonly<Record<string, string>>;

export const MAX_SUGGESTIONS = 5;
export const MAX_ENROLL_NAME_LENGTH = 100;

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

export function suggestionsFor(profiles: readonly SpeakerProfile[], typed: string): string[] {
  const needle = typed.toLowerCase();
  return profiles
    .map((profile) => profile.name)
    .filter((name) => needle === "" || name.toLowerCase().includes(needle))
    .slice(0, MAX_SUGGESTIONS);
}

/** The server's enrolment failures, turned into what the user can do about them. */
export function enrollErrorText(message: string): string {
  if (message.includes("Failed to extract speaker embedding")) {
    return "Could not extract voice profile. The audio file may have been deleted from the server. Try re-transcribing the file, or ask the server admin to check the results directory.";
  }
  if (message.includes("Audio file not found")) {
    return "Audio file not found on the server. The results may have been cleaned up. Re-transcribe the file to create a fresh audio copy.";
  }
  return message;
}
