// The one global store, composed of one slice per concern (ui/api/store/): connection state,
// the server lists several pages share, and the client settings, which persist in local
// storage under "quorvel". Pages reach it only through this module.

export { useAppStore } from "./store/appStore";
export type { AppState } from "./store/slice";
export type { BackendServer, BackendServerStatus } from "./store/connectionSlice";
export type { SettingsFields } from "./store/settingsSlice";
export { segmentsOf } from "./store/editorialSlice";
export { STORAGE_KEY } from "./store/persistence";
