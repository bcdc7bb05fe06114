// Loads a job's result into the store once, and asks again when an earlier attempt left
// only the store's error placeholder: on each opening of the job, and when the job's
// status changes while it is shown (a job that has since completed must not stay failed).

import { useEffect, useRef, useState } from "react";
import type { JobResult } from "../api/operations/jobs";
import { useAppStore } from "../api/useAppStore";

/** The result to show, or undefined while it is loading. */
export function useResultLoad(jobId: string, jobStatus: string | undefined): JobResult | undefined {
  const entry = useAppStore((s) => s.results[jobId]);
  const loadResult = useAppStore((s) => s.loadResult);
  const [retrying, setRetrying] = useState(false);
  const inFlight = useRef(false);
  // The job status at the last attempt: one attempt per opening and per status.
  const lastRetry = useRef<string | null>(null);

  useEffect(() => {
    if (inFlight.current || (entry !== undefined && entry._error === undefined)) return;
    const key = jobStatus ?? "";
    if (entry !== undefined) {
      if (lastRetry.current === key) return;
      setRetrying(true);
    }
    lastRetry.current = key;
    inFlight.current = true;
    void loadResult(jobId).finally(() => {
      inFlight.current = false;
      setRetrying(false);
    });
  }, [jobId, jobStatus, entry, loadResult]);

  return retrying ? undefined : entry;
}
