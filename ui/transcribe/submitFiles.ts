// The upload sequence of the Transcribe page: one file at a time, oversized files skipped
// with a message, the job list refreshed once at the end.

import type { JobOptions } from "../api/operations/jobs";
import type { OutputFormat } from "../api/types";
import { messageOf } from "../common/messageOf";

/** 5 GiB; a file of exactly this size is still sent. */
export const UPLOAD_SIZE_LIMIT = 5 * 1024 * 1024 * 1024;

export function tooLargeMessage(name: string): string {
  return `File "${name}" exceeds the 5 GB limit`;
}

/** The options as the page holds them; empty texts and an empty count are left out. */
export interface PageOptions {
  model: string;
  diarize: boolean;
  language: string;
  numSpeakers: number | undefined;
  outputTemplate: string;
}

export function jobOptionsOf(page: PageOptions, outputFormats: OutputFormat[]): JobOptions {
  return {
    model: page.model,
    diarize: page.diarize,
    language: page.language === "" ? undefined : page.language,
    num_speakers: page.numSpeakers,
    output_formats: outputFormats,
    output_name_template: page.outputTemplate === "" ? undefined : page.outputTemplate,
  };
}

export interface SubmitSteps {
  submitJob: (file: File, options: JobOptions) => Promise<unknown>;
  refreshJobs: () => Promise<void>;
  setError: (message: string | null) => void;
  setUploading: (uploading: boolean) => void;
}

export async function submitFiles(
  files: readonly File[],
  options: JobOptions,
  steps: SubmitSteps,
): Promise<void> {
  steps.setError(null);
  steps.setUploading(true);
  for (const file of files) {
    if (file.size > UPLOAD_SIZE_LIMIT) {
      steps.setError(tooLargeMessage(file.name));
      continue;
    }
    try {
      await steps.submitJob(file, options);
    } catch (error) {
      console.error("Upload failed:", error);
      steps.setError(messageOf(error, "Upload failed"));
    }
  }
  await steps.refreshJobs();
  steps.setUploading(false);
}
