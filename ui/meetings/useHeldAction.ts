import { useCallback, useRef, useState } from "react";

/**
 * Runs one request at a time: a second call while the first runs is dropped, so a double
 * click or Enter pressed twice creates one record, not two.
 */
export function useHeldAction<A extends unknown[]>(action: (...args: A) => Promise<void>) {
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const run = useCallback(
    async (...args: A) => {
      if (running.current) return;
      running.current = true;
      setBusy(true);
      try {
        await action(...args);
      } finally {
        running.current = false;
        setBusy(false);
      }
    },
    [action],
  );
  return { run, busy };
}
