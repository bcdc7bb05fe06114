// The recognition models the server knows and fetches.

import { path } from "../path";
import type { Transport } from "../transport";
import type { WhisperModel } from "../types";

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
