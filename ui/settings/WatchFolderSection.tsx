import { FolderInput } from "lucide-react";
import { EditorialModeFields } from "./EditorialModeFields";
import { Section } from "./Section";
import { useWatchConfig } from "./useWatchConfig";
import { WatchFolderPaths } from "./WatchFolderPaths";
import { WatchJobDefaults } from "./WatchJobDefaults";
import { WatchSaveRow } from "./WatchSaveRow";

export function WatchFolderSection() {
  const { saved, working, saving, message, dirty, edit, save } = useWatchConfig();
  if (!working || !saved) return null;

  return (
    <Section title="Watch Folder">
      <div className="space-y-4">
        <div className="flex items-center gap-3">
          <label className="flex items-center gap-2 text-sm text-surface-300">
            <input
              type="checkbox"
              checked={working.enabled === true}
              onChange={(event) => edit("enabled", event.target.checked)}
            />
            <FolderInput size={16} className="text-surface-400" aria-hidden="true" />
            Enable Watch Folder
          </label>
          {saved.enabled === true && !dirty && (
            <span className="px-2 py-0.5 rounded-full text-xs text-emerald-400 bg-emerald-900/30">Active</span>
          )}
        </div>
        <WatchFolderPaths working={working} edit={edit} />
        <WatchJobDefaults working={working} edit={edit} />
        <EditorialModeFields working={working} edit={edit} />
        <WatchSaveRow dirty={dirty} saving={saving} message={message} onSave={() => void save()} />
      </div>
    </Section>
  );
}
