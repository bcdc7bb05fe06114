// The client settings record in local storage under "quorvel".

import type { OutputFormat } from "../types";
import type { BackendServer } from "./connectionSlice";
import type { AppState } from "./slice";

export interface PersistedFields {
  serverUrl: string;
  defaultModel: string;
  defaultDiarize: boolean;
  defaultLanguage: string;
  defaultOutputFormats: OutputFormat[];
  defaultOutputTemplate: string;
  servers: BackendServer[];
  editorName: string;
}

export interface PersistedState {
  state: PersistedFields;
  version: 0;
}

export const STORAGE_KEY = "quorvel";

/** The persisted fields, in the order the stored record keeps them. */
export const PERSISTED_KEYS = [
  "serverUrl",
  "defaultModel",
  "defaultDiarize",
  "defaultLanguage",
  "defaultOutputFormats",
  "defaultOutputTemplate",
  "servers",
  "editorName",
] as const satisfies readonly (keyof PersistedFields)[];

export function persistedPart(state: AppState): PersistedFields {
  const part: Record<string, unknown> = {};
  for (const key of PERSISTED_KEYS) part[key] = state[key];
  return part as unknown as PersistedFields;
}

/**
 * Only the persisted fields may come back from storage; a stray key such as "connected" or
 * an action's name in a damaged record must not replace live state.
 */
export function restoredOver(stored: unknown, current: AppState): AppState {
  const fields = (typeof stored === "object" && stored !== null ? stored : {}) as Record<
    string,
    unknown
  >;
  const restored: Partial<PersistedFields> = {};
  for (const key of PERSISTED_KEYS) {
    if (key in fields) (restored as Record<string, unknown>)[key] = fields[key];
  }
  return { ...current, ...restored };
}
