// The percent a running job's row shows. The list refresh can carry older progress than the
// socket brought a moment before, so while the job stays running the bar never moves back.

import { useRef } from "react";
import type { JobStatus } from "../api/operations/jobs";

/** Percent of the track; a final message may carry a value outside 0..1 for half a second. */
export function progressPercent(progress: number | undefined): number {
  return Math.min(100, Math.max(0, Math.round((progress ?? 0) * 100)));
}

export function useShownProgress(
  jobId: string,
  status: JobStatus,
  progress: number | undefined,
): number {
  const highest = useRef<{ jobId: string; percent: number } | null>(null);
  const percent = progressPercent(progress);
  if (status !== "processing") {
    // A later run of the same job starts from its own progress.
    highest.current = null;
    return percent;
  }
  const shown = highest.current;
  if (shown === null || shown.jobId !== jobId || percent > shown.percent) {
    highest.current = { jobId, percent };
  }
  return highest.current!.percent;
}
