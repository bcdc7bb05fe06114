import { FolderInput, FolderOutput, type LucideIcon } from "lucide-react";
import type { WatchConfig } from "../api/operations/watch";
import { FIELD_INPUT_MONO, FIELD_LABEL } from "../common/TextField";
import type { WatchEdit } from "./useWatchConfig";
import { textOf } from "./watchFields";

interface FolderFieldProps {
  label: string;
  Icon: LucideIcon;
  value: string;
  onChange: (value: string) => void;
  placeholder: string;
  hint: string;
}

function FolderField({ label, Icon, value, onChange, placeholder, hint }: FolderFieldProps) {
  return (
    <label className="block">
      <span className={FIELD_LABEL}>{label}</span>
      <span className="flex items-center gap-2">
        <Icon size={16} className="text-surface-400 shrink-0" aria-hidden="true" />
        <input
          type="text"
          value={value}
          onChange={(event) => onChange(event.target.value)}
          placeholder={placeholder}
          className={FIELD_INPUT_MONO}
        />
      </span>
      <span className="block text-xs text-surface-500 mt-1">{hint}</span>
    </label>
  );
}

/** The two server folders: the one watched and the one results are copied to. */
export function WatchFolderPaths({ working, edit }: { working: WatchConfig; edit: WatchEdit }) {
  return (
    <div className="grid grid-cols-2 gap-4">
      <FolderField
        label="Input Folder (Watch)"
        Icon={FolderInput}
        value={textOf(working, "infolder")}
        onChange={(value) => edit("infolder", value)}
        placeholder="C:\Watch\Input"
        hint="Server path to monitor for new audio/video files"
      />
      <FolderField
        label="Output Folder"
        Icon={FolderOutput}
        value={textOf(working, "outfolder")}
        onChange={(value) => edit("outfolder", value)}
        placeholder="C:\Watch\Output"
        hint="Server path where transcription results are copied"
      />
    </div>
  );
}
