// Transcription jobs, their results, and the models and voice profiles jobs use.

import { apiClient } from "../ApiClient";
import { messageOf } from "../../common/messageOf";
import type { Job, JobResult } from "../operations/jobs";
import type { WhisperModel } from "../operations/models";
import type { SpeakerProfile } from "../operations/speakers";
import { load, type Slice } from "./slice";

export interface JobsSlice {
  jobs: Job[];
  results: Record<string, JobResult>;
  models: WhisperModel[];
  profiles: SpeakerProfile[];

  refreshJobs: () => Promise<void>;
  loadResult: (jobId: string) => Promise<void>;
  refreshModels: () => Promise<void>;
  refreshProfiles: () => Promise<void>;
  updateJob: (jobId: string, fields: Partial<Job>) => void;
}

export const createJobsSlice: Slice<JobsSlice> = (set, get) => ({
  jobs: [],
  results: {},
  models: [],
  profiles: [],

  refreshJobs: () =>
    load("Failed to refresh jobs:", () => apiClient.listJobs(), (jobs) => set({ jobs })),

  loadResult: async (jobId) => {
    try {
      const result = await apiClient.getJobResult(jobId);
      set({ results: { ...get().results, [jobId]: result } });
    } catch (error) {
      console.warn("Failed to load result:", error);
      const placeholder: JobResult = {
        duration: 0,
        segments: [],
        speakers: [],
        speaker_matches: {},
        output_files: {},
        _error: messageOf(error, "Failed to load result"),
      };
      set({ results: { ...get().results, [jobId]: placeholder } });
    }
  },

  refreshModels: () =>
    load("Failed to refresh models:", () => apiClient.listModels(), (models) => set({ models })),

  refreshProfiles: () =>
    load(
      "Failed to refresh profiles:",
      () => apiClient.listProfiles(),
      (profiles) => set({ profiles }),
    ),

  updateJob: (jobId, fields) =>
    set({ jobs: get().jobs.map((job) => (job.id === jobId ? { ...job, ...fields } : job)) }),
});
