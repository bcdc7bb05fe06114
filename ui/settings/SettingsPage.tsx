import { BackendServersSection } from "./BackendServersSection";
import { DefaultOptionsSection } from "./DefaultOptionsSection";
import { ServerConnectionSection } from "./ServerConnectionSection";
import { WatchFolderSection } from "./WatchFolderSection";
import { WhisperModelsSection } from "./WhisperModelsSection";

export function SettingsPage() {
  return (
    <div className="p-6 max-w-3xl mx-auto space-y-8">
      <h1 className="text-xl font-semibold text-surface-100">Settings</h1>
      <ServerConnectionSection />
      <BackendServersSection />
      <DefaultOptionsSection />
      <WatchFolderSection />
      <WhisperModelsSection />
    </div>
  );
}
