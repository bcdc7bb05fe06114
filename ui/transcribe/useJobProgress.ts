// Follows one job over its progress socket and writes each message into the store's job.

import { useEffect } from "react";
import { apiClient } from "../api/ApiClient";
import { useAppStore } from "../api/useAppStore";

/** Time between a final message and the refresh that shows the job's new state. */
export const FINAL_REFRESH_DELAY_MS = 500;

export function useJobProgress(jobId: string | null): void {
  const updateJob = useAppStore((s) => s.updateJob);
  const refreshJobs = useAppStore((s) => s.refreshJobs);
  const loadResult = useAppStore((s) => s.loadResult);

  useEffect(() => {
    if (jobId === null || !apiClient.isConfigured) return undefined;
    const unsubscribe = apiClient.subscribeProgress(jobId, (message) => {
      updateJob(jobId, { progress: message.progress, progress_message: message.message });
      const finished = message.progress >= 1;
      if (finished || message.progress < 0) {
        // Deliberately not cancelled on leaving: the result should still reach the store.
        setTimeout(() => {
          void refreshJobs();
          if (finished) void loadResult(jobId);
        }, FINAL_REFRESH_DELAY_MS);
      }
    });
    return unsubscribe;
  }, [jobId, updateJob, refreshJobs, loadResult]);
}
