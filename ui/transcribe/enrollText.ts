// Text rules of speaker enrolment: name suggestions, the name limit and the server's failures.

import type { SpeakerProfile } from "../api/operations/speakers";

export const MAX_SUGGESTIONS = 5;
export const MAX_ENROLL_NAME_LENGTH = 100;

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
