import type { OutputFormat } from "../api/types";

/** Pressing a format: removes a selected one unless it is the last, else appends it. */
export function toggleFormat(selected: readonly OutputFormat[], format: OutputFormat): OutputFormat[] {
  if (selected.includes(format)) {
    return selected.length === 1 ? [...selected] : selected.filter((f) => f !== format);
  }
  return [...selected, format];
}
