import type { SpeakerProfile } from "../api/operations/speakers";

export const MAX_PROFILE_MATCHES = 8;

/** Profiles whose name contains the filter, ignoring case, in store order, at most eight. */
export function profileMatches(profiles: readonly SpeakerProfile[], filter: string): SpeakerProfile[] {
  const wanted = filter.toLowerCase();
  return profiles.filter((profile) => profile.name.toLowerCase().includes(wanted)).slice(0, MAX_PROFILE_MATCHES);
}
