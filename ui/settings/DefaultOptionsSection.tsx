import { defaultModelChoices } from "../api/operations/models";
import { TEMPLATE_VARIABLES } from "../api/types";
import { useAppStore } from "../api/useAppStore";
import { FormatToggles } from "./FormatToggles";
import { Section } from "./Section";
import { ModelSelect } from "../common/ModelSelect";
import { FIELD_INPUT, FIELD_INPUT_MONO, FIELD_LABEL } from "../common/TextField";

export function DefaultOptionsSection() {
  const models = useAppStore((s) => s.models);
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
            <ModelSelect value={defaultModel} models={defaultModelChoices(models, defaultModel)} onChange={(model) => updateSettings({ defaultModel: model })} />
          </label>
          <label>
            <span className={FIELD_LABEL}>Default Language</span>
            <input
              type="text"
              value={defaultLanguage}
              onChange={(event) => updateSettings({ defaultLanguage: event.target.value })}
              placeholder="Auto-detect"
              className={FIELD_INPUT}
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
            className={FIELD_INPUT_MONO}
          />
          <span className="block text-xs text-surface-500 mt-1">Variables: {TEMPLATE_VARIABLES.join(", ")}</span>
        </label>
      </div>
    </Section>
  );
}
