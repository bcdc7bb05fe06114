// Builders shared by this folder's tests.

import type { WatchConfig } from "../api/types";

export function makeWatchConfig(fields: Partial<WatchConfig> = {}): WatchConfig {
  return {
    enabled: false, infolder: "", outfolder: "", poll_interval: 5, default_model: "base",
    default_diarize: true, auto_delete_source: false, output_name_template: "{original}",
    default_output_formats: ["json", "txt"], editorial_mode: false, editorial_overlap_seconds: 2,
    video_dir: "", preserve_video: false, ...fields,
  };
}
