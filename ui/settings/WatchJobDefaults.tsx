import { defaultModelChoices } from "../api/operations/models";
import { useAppStore } from "../api/useAppStore";
import type { WatchConfig } from "../api/operations/watch";
import type { OutputFormat } from "../api/types";
import { ModelSelect } from "../common/ModelSelect";
import { FIELD_INPUT, FIELD_INPUT_MONO, FIELD_LABEL } from "../common/TextField";
import { FormatToggles } from "./FormatToggles";
import type { WatchEdit } from "./useWatchConfig";
import { parsePollInterval, textOf } from "./watchFields";

/** How often the folder is read, and the options and output of the jobs it starts. */
export function WatchJobDefaults({ working, edit }: { working: WatchConfig; edit: WatchEdit }) {
  const models = useAppStore((s) => s.models);
  return (
    <>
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
          <ModelSelect value={textOf(working, "default_model")} models={defaultModelChoices(models, textOf(working, "default_model"))} onChange={(model) => edit("default_model", model)} />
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
          value={textOf(working, "output_name_template")}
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
    </>
  );
}
