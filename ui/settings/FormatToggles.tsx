import { OUTPUT_FORMATS, type OutputFormat } from "../api/types";
import { toggleFormat } from "./formatToggle";

interface FormatTogglesProps {
  selected: readonly OutputFormat[];
  onChange: (formats: OutputFormat[]) => void;
}

export function FormatToggles({ selected, onChange }: FormatTogglesProps) {
  return (
    <div className="flex flex-wrap gap-2">
      {OUTPUT_FORMATS.map((format) => {
        const on = selected.includes(format);
        return (
          <button
            key={format}
            type="button"
            aria-pressed={on}
            onClick={() => {
              // The last selected format stays; pressing it is no change at all.
              if (on && selected.length === 1) return;
              onChange(toggleFormat(selected, format));
            }}
            className={
              on
                ? "px-3 py-1.5 rounded-lg border text-xs font-mono transition-colors bg-primary-600/20 border-primary-500/30 text-primary-300"
                : "px-3 py-1.5 rounded-lg border text-xs font-mono transition-colors bg-surface-800 border-surface-600 text-surface-400"
            }
          >
            .{format}
          </button>
        );
      })}
    </div>
  );
}
