// The watch folder's configuration, read and written whole.

import type { Transport } from "../transport";
import type { OutputFormat } from "../types";

export interface WatchConfig {
  enabled: boolean;
  infolder: string;
  outfolder: string;
  poll_interval: number;
  default_model: string;
  default_diarize: boolean;
  auto_delete_source: boolean;
  output_name_template: string;
  default_output_formats: OutputFormat[];
  editorial_mode: boolean;
  editorial_overlap_seconds: number;
  video_dir: string;
  preserve_video: boolean;
  [key: string]: unknown;
}

export const watchOperations = {
  getWatchConfig(this: Transport): Promise<WatchConfig> {
    return this.request("/api/config/watch");
  },

  updateWatchConfig(this: Transport, config: WatchConfig): Promise<WatchConfig> {
    return this.request("/api/config/watch", { method: "PUT", body: this.json(config) });
  },
};
