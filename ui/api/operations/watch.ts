// The watch folder's configuration, read and written whole.

import type { Transport } from "../transport";
import type { WatchConfig } from "../types";

export const watchOperations = {
  getWatchConfig(this: Transport): Promise<WatchConfig> {
    return this.request("/api/config/watch");
  },

  updateWatchConfig(this: Transport, config: WatchConfig): Promise<WatchConfig> {
    return this.request("/api/config/watch", { method: "PUT", body: this.json(config) });
  },
};
