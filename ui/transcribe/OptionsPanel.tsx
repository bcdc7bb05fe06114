import { TEMPLATE_VARIABLES } from "../api/types";
import { useAppStore } from "../api/useAppStore";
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

const LABEL = "block text-xs font-medium text-surface-400 mb-1";
const INPUT =
  "w-full bg-surface-800 border border-surface-600 rounded-lg px-3 py-2 text-sm text-surface-100 placeholder-surface-500 focus:outline-none focus:border-primary-500";

export function OptionsPanel({ options, onChange }: OptionsPanelProps) {
  const models = useAppStore((s) => s.models);
  const entries = modelEntries(models, options.model);

  return (
    <div className="bg-surface-900 border border-surface-700 rounded-xl p-4 grid grid-cols-2 gap-4">
      <div>
        <label htmlFor="job-model" className={LABEL}>
          Model
        </label>
        <select
          id="job-model"
          value={options.model}
          onChange={(event) => onChange({ model: event.target.value })}
          className={INPUT}
        >
          {entries.map((name) => (
            <option key={name} value={name}>
              {name}
            </option>
          ))}
        </select>
      </div>
      <div>
        <label htmlFor="job-language" className={LABEL}>
          Language
        </label>
        <input
          id="job-language"
          type="text"
          value={options.language}
          placeholder="Auto-detect"
          onChange={(event) => onChange({ language: event.target.value })}
          className={INPUT}
        />
      </div>
      <label className="flex items-center gap-2 text-sm text-surface-300 cursor-pointer">
        <input
          type="checkbox"
          checked={options.diarize}
          onChange={(event) => onChange({ diarize: event.target.checked })}
          className="rounded border-surface-600 bg-surface-800"
        />
        Speaker Diarization
      </label>
      <div>
        <label htmlFor="job-speakers" className={LABEL}>
          Number of Speakers
        </label>
        <input
          id="job-speakers"
          type="number"
          min={1}
          max={20}
          value={options.numSpeakersText}
          placeholder="Auto-detect"
          onChange={(event) => onChange({ numSpeakersText: event.target.value })}
          className={INPUT}
        />
      </div>
      <div className="col-span-2">
        <label htmlFor="job-template" className={LABEL}>
          Output Filename Template
        </label>
        <input
          id="job-template"
          type="text"
          value={options.outputTemplate}
          placeholder="{original}"
          onChange={(event) => onChange({ outputTemplate: event.target.value })}
          className="w-full bg-surface-800 border border-surface-600 rounded-lg px-3 py-2 text-sm text-surface-100 placeholder-surface-500 font-mono focus:outline-none focus:border-primary-500"
        />
        <p className="text-xs text-surface-500 mt-1">Variables: {TEMPLATE_VARIABLES.join(", ")}</p>
      </div>
    </div>
  );
}
