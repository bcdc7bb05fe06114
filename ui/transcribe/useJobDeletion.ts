// Deleting a job from the queue: asks first, then deletes and refreshes the list. A job's
// button is held from the click until its refresh ends, so a double click sends one delete.

import { useCallback, useRef, useState } from "react";
import { apiClient } from "../api/ApiClient";
import type { Job } from "../api/operations/jobs";
import { confirmAction } from "../common/confirmAction";

export const DELETE_JOB_PROMPT = "Delete this job? This cannot be undone.";

export function useJobDeletion(refreshJobs: () => Promise<void>) {
  const [deleting, setDeleting] = useState<ReadonlySet<string>>(() => new Set());
  // Held synchronously: the second click of a double click comes before the held button is drawn.
  const running = useRef(new Set<string>());

  const mark = useCallback((jobId: string, held: boolean) => {
    if (held) running.current.add(jobId);
    else running.current.delete(jobId);
    setDeleting(new Set(running.current));
  }, []);

  const remove = useCallback(
    async (job: Job) => {
      if (running.current.has(job.id)) return;
      mark(job.id, true);
      try {
        if (!(await confirmAction(DELETE_JOB_PROMPT))) return;
        try {
          await apiClient.deleteJob(job.id);
        } catch (error) {
          console.error("Delete failed:", error);
        }
        await refreshJobs();
      } finally {
        mark(job.id, false);
      }
    },
    [mark, refreshJobs],
  );

  const onDelete = useCallback((job: Job) => void remove(job), [remove]);
  return { deleting, onDelete };
}
