// The defaults of new transcription jobs.

import type { PersistedFields } from "./persistence";
import type { Slice } from "./slice";

export type SettingsFields = Pick<
  PersistedFields,
  "defaultModel" | "defaultDiarize" | "defaultLanguage" | "defaultOutputFormats" | "defaultOutputTemplate"
>;

export interface SettingsSlice extends SettingsFields {
  updateSettings: (fields: Partial<SettingsFields>) => void;
}

export const createSettingsSlice: Slice<SettingsSlice> = (set) => ({
  defaultModel: "base",
  defaultDiarize: true,
  defaultLanguage: "",
  defaultOutputFormats: ["json", "txt", "srt"],
  defaultOutputTemplate: "",

  updateSettings: (fields) => set({ ...fields }),
});
