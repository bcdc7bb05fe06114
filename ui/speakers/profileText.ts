import type { SpeakerProfile } from "../api/operations/speakers";

function counted(count: number, noun: string): string {
  return `${count} ${noun}${count === 1 ? "" : "s"}`;
}

export function sampleText(profile: SpeakerProfile): string {
  return counted(profile.sample_count, "sample");
}

/** The variant chip's text, or null when the profile has no sub-centroids. */
export function variantText(profile: SpeakerProfile): string | null {
  const count = profile.sub_centroid_count ?? 0;
  return count > 0 ? counted(count, "voice variant") : null;
}

/** Two decimals, halves away from zero (0.125 reads 0.13, which toFixed gets wrong). */
export function twoDecimals(value: number): string {
  const scaled = Math.round(Math.abs(value) * 100 + 1e-9) / 100;
  return (value < 0 && scaled !== 0 ? "-" : "") + scaled.toFixed(2);
}

export function thresholdText(profile: SpeakerProfile): string | null {
  const value = profile.threshold_override;
  return value === null || value === undefined ? null : `Threshold: ${twoDecimals(value)}`;
}

export function deleteProfilePrompt(name: string): string {
  return `Delete speaker profile "${name}"? This cannot be undone.`;
}
