// What every slice is built from: the whole store's state, so that one slice's action may
// update another slice's fields in a single update.

import type { StateCreator } from "zustand";
import type { ConnectionSlice } from "./connectionSlice";
import type { EditorialSlice } from "./editorialSlice";
import type { JobsSlice } from "./jobsSlice";
import type { SearchSlice } from "./searchSlice";
import type { SettingsSlice } from "./settingsSlice";

export type AppState = ConnectionSlice & JobsSlice & EditorialSlice & SearchSlice & SettingsSlice;

export type Slice<T> = StateCreator<AppState, [["zustand/persist", unknown]], [], T>;

/** Runs a background load; a failure is logged with its fixed text and the old value stays. */
export async function load<T>(
  what: string,
  fetchValue: () => Promise<T>,
  apply: (value: T) => void,
): Promise<void> {
  try {
    apply(await fetchValue());
  } catch (error) {
    console.warn(what, error);
  }
}
