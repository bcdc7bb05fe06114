// Display formats shared by the pages. The decimal separator is always "."; only the
// fallback date of formatRelativeTime follows the user's locale.

/** Chip classes per speaker position, written out whole so the style sheet generator sees them. */
export const SPEAKER_COLORS = [
  "bg-blue-500/20 text-blue-300 border-blue-500/30",
  "bg-emerald-500/20 text-emerald-300 border-emerald-500/30",
  "bg-amber-500/20 text-amber-300 border-amber-500/30",
  "bg-purple-500/20 text-purple-300 border-purple-500/30",
  "bg-rose-500/20 text-rose-300 border-rose-500/30",
  "bg-cyan-500/20 text-cyan-300 border-cyan-500/30",
  "bg-orange-500/20 text-orange-300 border-orange-500/30",
  "bg-pink-500/20 text-pink-300 border-pink-500/30",
] as const;

const KIB = 1024;
const MIB = 1024 * 1024;
const GIB = 1024 * 1024 * 1024;

function two(value: number): string {
  return String(value).padStart(2, "0");
}

function clockParts(seconds: number): { hours: number; minutes: number; secs: number } {
  return {
    hours: Math.floor(seconds / 3600),
    minutes: Math.floor((seconds % 3600) / 60),
    secs: Math.floor(seconds % 60),
  };
}

/** "m:ss", or "h:mm:ss" from one hour; fractions are dropped, never rounded up. */
export function formatDuration(seconds: number): string {
  const { hours, minutes, secs } = clockParts(seconds);
  return hours > 0 ? `${hours}:${two(minutes)}:${two(secs)}` : `${minutes}:${two(secs)}`;
}

/** "hh:mm:ss.mmm", all parts padded. */
export function formatTimestamp(seconds: number): string {
  const { hours, minutes, secs } = clockParts(seconds);
  const millis = Math.floor((seconds % 1) * 1000);
  return `${two(hours)}:${two(minutes)}:${two(secs)}.${String(millis).padStart(3, "0")}`;
}

/**
 * Bytes in B, KB, MB or GB. toFixed rounds the exact binary quotient with ties going up,
 * which is the rounding wanted here (1280 bytes read 1.3 KB).
 */
export function formatFileSize(bytes: number): string {
  if (bytes < KIB) return `${bytes} B`;
  if (bytes < MIB) return `${(bytes / KIB).toFixed(1)} KB`;
  if (bytes < GIB) return `${(bytes / MIB).toFixed(1)} MB`;
  return `${(bytes / GIB).toFixed(2)} GB`;
}

/** An age such as "5m ago", or the locale's short date from one week on. */
export function formatRelativeTime(date: string): string {
  const then = new Date(date);
  const age = (Date.now() - then.getTime()) / 1000;
  if (age < 60) return "just now";
  if (age < 3600) return `${Math.floor(age / 60)}m ago`;
  if (age < 86400) return `${Math.floor(age / 3600)}h ago`;
  if (age < 604800) return `${Math.floor(age / 86400)}d ago`;
  return then.toLocaleDateString();
}

/** "m:ss" with the minutes never folded into hours. */
export function formatMinutesSeconds(seconds: number): string {
  return `${Math.floor(seconds / 60)}:${two(Math.floor(seconds % 60))}`;
}

/** The colour of a label follows its first position in the ordered label list. */
export function speakerColor(label: string, labels: readonly string[]): string {
  const position = labels.indexOf(label);
  return SPEAKER_COLORS[position === -1 ? 0 : position % SPEAKER_COLORS.length];
}
