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
