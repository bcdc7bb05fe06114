// Server information, jobs, their output files and their progress.

import { path } from "../path";
import type { Transport } from "../transport";
import type { OutputFormat, TranscriptLine } from "../types";

export type JobStatus = "queued" | "processing" | "complete" | "failed";

export const JOB_STATUSES: readonly JobStatus[] = ["queued", "processing", "complete", "failed"];

export interface ServerInfo {
  gpu: { available: boolean; device_name?: string; vram_total_gb?: number };
  system: { platform: string };
}

export interface Job {
  id: string;
  status: JobStatus;
  original_filename: string;
  file_size: number;
  model: string;
  created_at: string;
  updated_at: string;
  completed_at?: string | null;
  progress?: number;
  progress_message?: string;
  error?: string;
}

export interface JobResult {
  duration: number;
  segments: TranscriptLine[];
  speakers: string[];
  speaker_matches?: Record<string, string>;
  output_files?: Partial<Record<OutputFormat, string>> & Record<string, string>;
  /** The model that ran, e.g. "whisper-base", or the built-in engine's name. */
  engine?: string;
  /** The language the transcript is in: as asked for, or detected when none was. */
  language?: string;
  /** Client only: set on the placeholder of a result that failed to load. */
  _error?: string;
}

export interface JobOptions {
  model?: string;
  diarize?: boolean;
  language?: string;
  num_speakers?: number;
  output_formats?: OutputFormat[];
  output_name_template?: string;
}

function jobFileUrl(transport: Transport, jobId: string, filename: string): string {
  return transport.baseUrl + path`/api/jobs/${jobId}/download/${filename}`;
}

export const jobOperations = {
  health(this: Transport): Promise<ServerInfo> {
    return this.request("/api/health");
  },

  submitJob(this: Transport, file: File, options: JobOptions): Promise<Job> {
    const body = new FormData();
    body.append("file", file);
    if (options.model) body.append("model", options.model);
    if (options.language) body.append("language", options.language);
    if (options.num_speakers != null) body.append("num_speakers", String(options.num_speakers));
    if (options.diarize != null) body.append("diarize", options.diarize ? "true" : "false");
    if (options.output_formats != null) {
      body.append("output_formats", JSON.stringify(options.output_formats));
    }
    if (options.output_name_template) {
      body.append("output_name_template", options.output_name_template);
    }
    return this.upload("/api/jobs", body);
  },

  listJobs(this: Transport): Promise<Job[]> {
    return this.request("/api/jobs");
  },

  getJob(this: Transport, jobId: string): Promise<Job> {
    return this.request(path`/api/jobs/${jobId}`);
  },

  getJobResult(this: Transport, jobId: string): Promise<JobResult> {
    return this.request(path`/api/jobs/${jobId}/result`);
  },

  async deleteJob(this: Transport, jobId: string): Promise<void> {
    await this.request(path`/api/jobs/${jobId}`, { method: "DELETE" });
  },

  downloadUrl(this: Transport, jobId: string, filename: string): string {
    return jobFileUrl(this, jobId, filename);
  },

  downloadFile(this: Transport, jobId: string, filename: string): Promise<void> {
    return this._triggerDownload(jobFileUrl(this, jobId, filename), filename);
  },
};
