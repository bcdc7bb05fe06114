import { STANDARD_MODELS, TEMPLATE_VARIABLES } from "../api/types";
import { useAppStore } from "../api/useAppStore";
import { FormatToggles } from "./FormatToggles";
import { FIELD_LABEL, MONO_INPUT, Section, TEXT_INPUT } from "./Section";

export function DefaultOptionsSection() {
  const defaultModel = useAppStore((s) => s.defaultModel);
  const defaultLanguage = useAppStore((s) => s.defaultLanguage);
  const defaultDiarize = useAppStore((s) => s.defaultDiarize);
  const defaultOutputFormats = useAppStore((s) => s.defaultOutputFormats);
  const defaultOutputTemplate = useAppStore((s) => s.defaultOutputTemplate);
  const updateSettings = useAppStore((s) => s.updateSettings);

  return (
    <Section title="Default Processing Options">
      <div className="space-y-4">
        <div className="grid grid-cols-2 gap-4">
          <label>
            <span className={FIELD_LABEL}>Default Model</span>
            <select
              value={defaultModel}
              onChange={(event) => updateSettings({ defaultModel: event.target.value })}
              className={TEXT_INPUT}
            >
              {STANDARD_MODELS.map((name) => (
                <option key={name} value={name}>
                  {name}
                </option>
              ))}
            </select>
          </label>
          <label>
            <span className={FIELD_LABEL}>Default Language</span>
            <input
              type="text"
              value={defaultLanguage}
              onChange={(event) => updateSettings({ defaultLanguage: event.target.value })}
              placeholder="Auto-detect"
              className={TEXT_INPUT}
            />
          </label>
        </div>
        <label className="flex items-center gap-2 text-sm text-surface-300">
          <input
            type="checkbox"
            checked={defaultDiarize}
            onChange={(event) => updateSettings({ defaultDiarize: event.target.checked })}
          />
          Enable speaker diarization by default
        </label>
        <div>
          <span className={FIELD_LABEL}>Output Formats</span>
          <FormatToggles
            selected={defaultOutputFormats}
            onChange={(formats) => updateSettings({ defaultOutputFormats: formats })}
          />
        </div>
        <label className="block">
          <span className={FIELD_LABEL}>Default Output Filename Template</span>
          <input
            type="text"
            value={defaultOutputTemplate}
            onChange={(event) => updateSettings({ defaultOutputTemplate: event.target.value })}
            placeholder="{original}"
            className={MONO_INPUT}
          />
          <span className="block text-xs text-surface-500 mt-1">Variables: {TEMPLATE_VARIABLES.join(", ")}</span>
        </label>
      </div>
    </Section>
  );
}
