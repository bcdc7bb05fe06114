// The one global store, composed of one slice per concern (ui/api/store/): connection state,
// the server lists several pages share, and the client settings, which persist in local
// storage under "quorvel".

import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";
import { createConnectionSlice } from "./store/connectionSlice";
import { createEditorialSlice } from "./store/editorialSlice";
import { createJobsSlice } from "./store/jobsSlice";
import { persistedPart, restoredOver, STORAGE_KEY } from "./store/persistence";
import { createSearchSlice } from "./store/searchSlice";
import { createSettingsSlice } from "./store/settingsSlice";
import type { AppState } from "./store/slice";

export type { AppState } from "./store/slice";
export type { BackendServer, BackendServerStatus } from "./store/connectionSlice";
export type { SettingsFields } from "./store/settingsSlice";
export { segmentsOf } from "./store/editorialSlice";
export { STORAGE_KEY } from "./store/persistence";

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
