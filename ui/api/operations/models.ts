// The recognition models the server knows and fetches.

import { path } from "../path";
import type { Transport } from "../transport";

/** The standard names; a server may offer others. */
export type ModelName = "tiny" | "base" | "small" | "medium" | "large-v3";

export const STANDARD_MODELS: readonly ModelName[] = ["tiny", "base", "small", "medium", "large-v3"];

export interface WhisperModel {
  name: string;
  downloaded: boolean;
  size_estimate?: string;
  size_mb?: number;
  /** Present while the server fetches the model, and after a fetch that failed. */
  download_state?: string;
  download_error?: string;
  /** False when the server cannot run jobs on it (not installed, or its runtime is missing). */
  usable?: boolean;
  /** Why an installed model cannot run, in the server's words. */
  reason?: string;
}

/**
 * The default-model choices: the standard names, then any other model the server has
 * installed and can run (its built-in engine, a converted model dropped in), since a
 * default the server cannot run is refused when saved or uploaded. The current value is
 * always among them, so the box shows what will be saved.
 */
export function defaultModelChoices(models: readonly WhisperModel[], current: string): string[] {
  const choices: string[] = [...STANDARD_MODELS];
  for (const m of models)
    if (m.downloaded && m.usable !== false && !choices.includes(m.name)) choices.push(m.name);
  if (current !== "" && !choices.includes(current)) choices.push(current);
  return choices;
}

export const modelOperations = {
  async listModels(this: Transport): Promise<WhisperModel[]> {
    const reply = await this.request<WhisperModel[] | { models?: WhisperModel[] } | undefined>(
      "/api/models",
    );
    if (Array.isArray(reply)) return reply;
    return Array.isArray(reply?.models) ? reply.models : [];
  },

  async downloadModel(this: Transport, modelName: string): Promise<void> {
    await this.request(path`/api/models/${modelName}/download`, { method: "POST" });
  },
};
