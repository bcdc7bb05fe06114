import { AudioWaveform, Check, Pencil, Trash2, X } from "lucide-react";
import type { SpeakerProfile } from "../api/operations/speakers";
import { formatRelativeTime } from "../common/formats";
import { IconButton } from "../common/IconButton";
import { sampleText, thresholdText, variantText } from "./profileText";

export interface RenameEditor {
  name: string;
  setName: (name: string) => void;
  save: () => void;
  cancel: () => void;
}

interface ProfileRowProps {
  profile: SpeakerProfile;
  /** Present while this profile is being renamed. */
  editor: RenameEditor | null;
  onRename: () => void;
  onDelete: () => void;
}

export function ProfileRow({ profile, editor, onRename, onDelete }: ProfileRowProps) {
  const variants = variantText(profile);
  const threshold = thresholdText(profile);

  return (
    <li
      data-testid="profile-row"
      className="group bg-surface-900 border border-surface-700 hover:border-surface-600 rounded-lg p-4 flex items-center gap-4 transition-colors"
    >
      <div className="w-10 h-10 rounded-full bg-primary-600/20 flex items-center justify-center shrink-0">
        <AudioWaveform size={20} className="text-primary-400" aria-hidden="true" />
      </div>
      <div className="flex-1 min-w-0 space-y-1">
        {editor ? (
          <div className="flex items-center gap-2">
            <input
              type="text"
              autoFocus
              aria-label="New name"
              value={editor.name}
              onChange={(event) => editor.setName(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter") editor.save();
                if (event.key === "Escape") editor.cancel();
              }}
              className="bg-surface-800 border border-surface-600 rounded px-2 py-1 text-sm text-surface-100 focus:outline-none focus:border-primary-500"
            />
            <button type="button" title="Save name" aria-label="Save name" onClick={editor.save}>
              <Check size={16} className="text-emerald-400" aria-hidden="true" />
            </button>
            <button type="button" title="Cancel" aria-label="Cancel" onClick={editor.cancel}>
              <X size={16} className="text-surface-400" aria-hidden="true" />
            </button>
          </div>
        ) : (
          <p className="text-sm font-medium text-surface-200 truncate" title={profile.name}>
            {profile.name}
          </p>
        )}
        <div className="flex items-center gap-2 text-xs text-surface-500">
          <span>{sampleText(profile)}</span>
          {variants !== null && (
            <span className="px-1.5 py-0.5 bg-surface-800 rounded text-surface-400">{variants}</span>
          )}
          {threshold !== null && (
            <span className="px-1.5 py-0.5 bg-amber-900/30 rounded text-amber-400">{threshold}</span>
          )}
          <span>· Updated {formatRelativeTime(profile.updated_at)}</span>
        </div>
      </div>
      <div className="flex items-center gap-1 opacity-0 group-hover:opacity-100 transition-opacity">
        <IconButton label="Rename" icon={Pencil} look="primary" onClick={onRename} />
        <IconButton label="Delete profile" icon={Trash2} look="danger" onClick={onDelete} />
      </div>
    </li>
  );
}
