// The settings page group, loaded as one chunk.

export { SettingsPage } from "./SettingsPage";
