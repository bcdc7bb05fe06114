import type { WatchConfig } from "../api/operations/watch";
import { FIELD_INPUT, FIELD_INPUT_MONO, FIELD_LABEL } from "../common/TextField";
import type { WatchEdit } from "./useWatchConfig";
import { parseOverlap, textOf } from "./watchFields";

/** The switch that makes subfolders into editorial documents, and its options once on. */
export function EditorialModeFields({ working, edit }: { working: WatchConfig; edit: WatchEdit }) {
  return (
    <div className="border-t border-surface-700 pt-4 space-y-3">
      <label className="flex items-center gap-2 text-sm text-surface-300">
        <input
          type="checkbox"
          checked={working.editorial_mode === true}
          onChange={(event) => edit("editorial_mode", event.target.checked)}
        />
        Editorial Mode
      </label>
      <p className="text-xs text-surface-500">
        Subfolders become documents, files within are segments for editorial review
      </p>
      {working.editorial_mode === true && (
        <div className="grid grid-cols-2 gap-4 pl-6">
          <label className="block">
            <span className={FIELD_LABEL}>Overlap Between Segments (seconds)</span>
            <input
              type="number"
              min={0}
              max={30}
              step={0.5}
              value={String(working.editorial_overlap_seconds ?? "")}
              onChange={(event) => edit("editorial_overlap_seconds", parseOverlap(event.target.value))}
              className={FIELD_INPUT}
            />
          </label>
          <label className="block">
            <span className={FIELD_LABEL}>Video Storage Directory</span>
            <input
              type="text"
              value={textOf(working, "video_dir")}
              onChange={(event) => edit("video_dir", event.target.value)}
              placeholder="./data/videos"
              className={FIELD_INPUT_MONO}
            />
          </label>
          <label className="col-span-2 flex items-center gap-2 text-sm text-surface-300">
            <input
              type="checkbox"
              checked={working.preserve_video === true}
              onChange={(event) => edit("preserve_video", event.target.checked)}
            />
            Preserve video files for editor playback
          </label>
        </div>
      )}
    </div>
  );
}
