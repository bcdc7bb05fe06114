import { FolderInput, FolderOutput, Save } from "lucide-react";
import { STANDARD_MODELS } from "../api/operations/models";
import type { OutputFormat } from "../api/types";
import { FormatToggles } from "./FormatToggles";
import { Section } from "./Section";
import { ModelSelect } from "../common/ModelSelect";
import { FIELD_INPUT, FIELD_INPUT_MONO, FIELD_LABEL } from "../common/TextField";
import { useWatchConfig } from "./useWatchConfig";
import { parseOverlap, parsePollInterval } from "./watchFields";
import { Spinner } from "../common/Spinner";

export function WatchFolderSection() {
  const { saved, working, saving, message, dirty, edit, save } = useWatchConfig();
  if (!working || !saved) return null;

  const text = (key: string) => (typeof working[key] === "string" ? (working[key] as string) : "");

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

        <div className="grid grid-cols-2 gap-4">
          <label className="block">
            <span className={FIELD_LABEL}>Input Folder (Watch)</span>
            <span className="flex items-center gap-2">
              <FolderInput size={16} className="text-surface-400 shrink-0" aria-hidden="true" />
              <input
                type="text"
                value={text("infolder")}
                onChange={(event) => edit("infolder", event.target.value)}
                placeholder="C:\Watch\Input"
                className={FIELD_INPUT_MONO}
              />
            </span>
            <span className="block text-xs text-surface-500 mt-1">Server path to monitor for new audio/video files</span>
          </label>
          <label className="block">
            <span className={FIELD_LABEL}>Output Folder</span>
            <span className="flex items-center gap-2">
              <FolderOutput size={16} className="text-surface-400 shrink-0" aria-hidden="true" />
              <input
                type="text"
                value={text("outfolder")}
                onChange={(event) => edit("outfolder", event.target.value)}
                placeholder="C:\Watch\Output"
                className={FIELD_INPUT_MONO}
              />
            </span>
            <span className="block text-xs text-surface-500 mt-1">Server path where transcription results are copied</span>
          </label>
        </div>

        <div className="grid grid-cols-3 gap-4">
          <label className="block">
            <span className={FIELD_LABEL}>Poll Interval (seconds)</span>
            <input
              type="number"
              min={1}
              max={300}
              step={1}
              value={String(working.poll_interval ?? "")}
              onChange={(event) => edit("poll_interval", parsePollInterval(event.target.value))}
              className={FIELD_INPUT}
            />
          </label>
          <label className="block">
            <span className={FIELD_LABEL}>Default Model</span>
            <ModelSelect value={text("default_model")} models={STANDARD_MODELS} onChange={(model) => edit("default_model", model)} />
          </label>
          <div className="space-y-2 pt-5">
            <label className="flex items-center gap-2 text-sm text-surface-300">
              <input
                type="checkbox"
                checked={working.default_diarize === true}
                onChange={(event) => edit("default_diarize", event.target.checked)}
              />
              Diarize
            </label>
            <label className="flex items-center gap-2 text-sm text-surface-300">
              <input
                type="checkbox"
                checked={working.auto_delete_source === true}
                onChange={(event) => edit("auto_delete_source", event.target.checked)}
              />
              Auto-delete source
            </label>
          </div>
        </div>

        <label className="block">
          <span className={FIELD_LABEL}>Output Filename Template</span>
          <input
            type="text"
            value={text("output_name_template")}
            onChange={(event) => edit("output_name_template", event.target.value)}
            placeholder="{original}"
            className={FIELD_INPUT_MONO}
          />
        </label>

        <div>
          <span className={FIELD_LABEL}>Output Formats</span>
          <FormatToggles
            selected={Array.isArray(working.default_output_formats) ? working.default_output_formats : []}
            onChange={(formats: OutputFormat[]) => edit("default_output_formats", formats)}
          />
        </div>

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
                  value={text("video_dir")}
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

        <div className="flex items-center gap-3">
          <button
            type="button"
            onClick={() => void save()}
            disabled={!dirty || saving}
            className="flex items-center gap-2 px-4 py-2 rounded-lg text-sm font-medium bg-primary-600 text-white hover:bg-primary-500 disabled:opacity-50 transition-colors shrink-0 whitespace-nowrap"
          >
            {saving ? (
              <Spinner />
            ) : (
              <Save size={16} aria-hidden="true" />
            )}
            Save Watch Folder Settings
          </button>
          {message && (
            <span
              className={
                message.kind === "success"
                  ? "text-sm text-emerald-400 min-w-0 [overflow-wrap:anywhere]"
                  : "text-sm text-red-400 min-w-0 [overflow-wrap:anywhere]"
              }
            >
              {message.text}
            </span>
          )}
        </div>
      </div>
    </Section>
  );
}
