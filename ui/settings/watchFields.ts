import type { WatchConfig } from "../api/operations/watch";

export const DEFAULT_POLL_INTERVAL = 5;
export const DEFAULT_OVERLAP = 2;

/** A text field of the form; a missing or non-text value shows as empty. */
export function textOf(config: WatchConfig, key: string): string {
  return typeof config[key] === "string" ? (config[key] as string) : "";
}

/** The whole-number part of the entry; empty, unreadable or 0 gives 5. */
export function parsePollInterval(text: string): number {
  const value = Number.parseInt(text, 10);
  return Number.isNaN(value) || value === 0 ? DEFAULT_POLL_INTERVAL : value;
}

/** The entry as a decimal number; empty or unreadable gives 2, while 0 stays 0. */
export function parseOverlap(text: string): number {
  const value = Number.parseFloat(text);
  return Number.isNaN(value) ? DEFAULT_OVERLAP : value;
}

/** Unsaved changes: the two copies differ as JSON text, key order included. */
export function isDirty(working: WatchConfig, saved: WatchConfig): boolean {
  return JSON.stringify(working) !== JSON.stringify(saved);
}

function same(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/**
 * The working copy once a save's reply lands: the stored values, with every key the user
 * changed while the save ran laid back over them.
 */
export function afterSave(reply: WatchConfig, sent: WatchConfig, working: WatchConfig): WatchConfig {
  const next: WatchConfig = { ...reply };
  for (const key of Object.keys(working)) {
    if (!same(working[key], sent[key])) next[key] = working[key];
  }
  return next;
}
