import { CircleCheck, Download } from "lucide-react";
import { useEffect } from "react";
import { useAppStore } from "../api/useAppStore";
import { Section } from "./Section";
import type { WhisperModel } from "../api/operations/models";
import { useModelDownloads } from "./useModelDownloads";
import { Spinner } from "../common/Spinner";

function sizeText(model: WhisperModel): string | null {
  if (model.size_estimate) return model.size_estimate;
  if (typeof model.size_mb === "number" && model.size_mb !== 0) return `${model.size_mb} MB`;
  return null;
}

export function WhisperModelsSection() {
  const refreshModels = useAppStore((s) => s.refreshModels);
  const { models, download, isDownloading, failureOf } = useModelDownloads();

  useEffect(() => {
    void refreshModels();
  }, [refreshModels]);

  return (
    <Section title="Whisper Models">
      {models.length === 0 ? (
        <p className="text-center text-sm text-surface-500">Could not load model list from server</p>
      ) : (
        <ul className="divide-y divide-surface-700">
          {models.map((model) => {
            const size = sizeText(model);
            const failure = failureOf(model);
            return (
              <li key={model.name} className="flex items-center justify-between gap-3 py-3" data-testid="model-row">
                <div className="min-w-0">
                  <p className="text-sm font-medium text-surface-200">{model.name}</p>
                  {size && <p className="text-xs text-surface-500">{size}</p>}
                  {model.usable === false && model.reason && (
                    <p className="text-xs text-amber-400">Not usable: {model.reason}</p>
                  )}
                  {failure && <p className="text-xs text-red-400">{failure}</p>}
                </div>
                {model.downloaded ? (
                  <span className="flex items-center gap-1 text-xs text-emerald-400">
                    <CircleCheck size={14} aria-hidden="true" />
                    Installed
                  </span>
                ) : isDownloading(model) ? (
                  <span className="flex items-center gap-1 text-xs text-primary-400">
                    <Spinner size={14} />
                    Downloading...
                  </span>
                ) : (
                  <button
                    type="button"
                    onClick={() => void download(model.name)}
                    className="flex items-center gap-1 text-xs text-surface-400 hover:text-primary-400 transition-colors"
                  >
                    <Download size={14} aria-hidden="true" />
                    Download
                  </button>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </Section>
  );
}
