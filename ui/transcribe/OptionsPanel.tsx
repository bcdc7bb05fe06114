import { TEMPLATE_VARIABLES } from "../api/types";
import { useAppStore } from "../api/useAppStore";
import { ModelSelect } from "../common/ModelSelect";
import { FIELD_LABEL, TextField } from "../common/TextField";
import { modelEntries } from "./modelEntries";

export interface OptionsState {
  model: string;
  diarize: boolean;
  language: string;
  /** The number field as typed; the count sent is its whole-number part. */
  numSpeakersText: string;
  outputTemplate: string;
}

/** The whole-number part of the typed count, or absent when the field holds no number. */
export function speakerCountOf(text: string): number | undefined {
  if (text.trim() === "") return undefined;
  const value = Number(text);
  return Number.isFinite(value) ? Math.trunc(value) : undefined;
}

interface OptionsPanelProps {
  options: OptionsState;
  onChange: (fields: Partial<OptionsState>) => void;
}

export function OptionsPanel({ options, onChange }: OptionsPanelProps) {
  const models = useAppStore((s) => s.models);
  const entries = modelEntries(models, options.model);

  return (
    <div className="bg-surface-900 border border-surface-700 rounded-xl p-4 grid grid-cols-2 gap-4">
      <div>
        <label htmlFor="job-model" className={FIELD_LABEL}>
          Model
        </label>
        <ModelSelect id="job-model" value={options.model} models={entries} onChange={(model) => onChange({ model })} />
      </div>
      <TextField
        id="job-language"
        label="Language"
        value={options.language}
        placeholder="Auto-detect"
        onChange={(language) => onChange({ language })}
      />
      <label className="flex items-center gap-2 text-sm text-surface-300 cursor-pointer">
        <input
          type="checkbox"
          checked={options.diarize}
          onChange={(event) => onChange({ diarize: event.target.checked })}
          className="rounded border-surface-600 bg-surface-800"
        />
        Speaker Diarization
      </label>
      <TextField
        id="job-speakers"
        label="Number of Speakers"
        type="number"
        min={1}
        max={20}
        value={options.numSpeakersText}
        placeholder="Auto-detect"
        onChange={(numSpeakersText) => onChange({ numSpeakersText })}
      />
      <TextField
        id="job-template"
        label="Output Filename Template"
        value={options.outputTemplate}
        placeholder="{original}"
        mono
        hint={`Variables: ${TEMPLATE_VARIABLES.join(", ")}`}
        boxClassName="col-span-2"
        onChange={(outputTemplate) => onChange({ outputTemplate })}
      />
    </div>
  );
}
