// Refreshes the job list on a timer whose period follows whether any job is still running.

import { useEffect } from "react";

export const BUSY_POLL_MS = 5_000;
export const IDLE_POLL_MS = 30_000;

export function useJobPolling(busy: boolean, refresh: () => Promise<void>): void {
  useEffect(() => {
    // A new timer on every change of the condition, so the count starts over.
    const timer = setInterval(() => void refresh(), busy ? BUSY_POLL_MS : IDLE_POLL_MS);
    return () => clearInterval(timer);
  }, [busy, refresh]);
}
