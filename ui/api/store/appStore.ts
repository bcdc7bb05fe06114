// The store itself: the slices composed into one, with the settings persisted in local storage.

import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";
import { createConnectionSlice } from "./connectionSlice";
import { createEditorialSlice } from "./editorialSlice";
import { createJobsSlice } from "./jobsSlice";
import { persistedPart, restoredOver, STORAGE_KEY } from "./persistence";
import { createSearchSlice } from "./searchSlice";
import { createSettingsSlice } from "./settingsSlice";
import type { AppState } from "./slice";

export const useAppStore = create<AppState>()(
  persist(
    (...args) => ({
      ...createConnectionSlice(...args),
      ...createJobsSlice(...args),
      ...createEditorialSlice(...args),
      ...createSearchSlice(...args),
      ...createSettingsSlice(...args),
    }),
    {
      name: STORAGE_KEY,
      version: 0,
      storage: createJSONStorage(() => window.localStorage),
      partialize: persistedPart,
      merge: restoredOver,
    },
  ),
);
