import { useEffect, useRef } from "react";
import { apiClient } from "../api/ApiClient";
import { useAppStore } from "../api/useAppStore";

export const HEALTH_INTERVAL_MS = 15_000;
export const FAILURES_BEFORE_DISCONNECT = 3;

/**
 * Checks the server every 15 s while mounted and disconnects after three failures in a
 * row. The count outlives restarts of the timer; only the owner's unmount ends it.
 */
export function useHealthWatch(): void {
  const serverUrl = useAppStore((s) => s.serverUrl);
  const connected = useAppStore((s) => s.connected);
  const disconnect = useAppStore((s) => s.disconnect);
  const failures = useRef(0);
  const mounted = useRef(false);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (serverUrl === "" || !apiClient.isConfigured) return;
    const timer = setInterval(() => {
      apiClient.health().then(
        () => {
          if (mounted.current) failures.current = 0;
        },
        () => {
          if (!mounted.current) return;
          failures.current += 1;
          if (failures.current >= FAILURES_BEFORE_DISCONNECT) disconnect();
        },
      );
    }, HEALTH_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [serverUrl, connected, disconnect]);
}
