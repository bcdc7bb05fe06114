// Asks every enabled additional server for its health and job counts every 15 s, one check
// per server at a time, and keeps the answers in the store's serverStatuses.

import { useEffect, useRef } from "react";
import { ApiClient } from "../api/ApiClient";
import { useAppStore, type BackendServer, type BackendServerStatus } from "../api/useAppStore";
import { messageOf } from "../common/messageOf";

export const STATUS_POLL_MS = 15_000;

/** One server's state: health first, then its job list counted by status. */
export async function checkServer(server: BackendServer): Promise<BackendServerStatus> {
  const client = new ApiClient();
  client.configure(server.url);
  try {
    await client.health();
    const jobs = await client.listJobs();
    if (!Array.isArray(jobs)) throw new Error("The server sent no job list");
    return {
      id: server.id,
      healthy: true,
      queuedJobs: jobs.filter((j) => j.status === "queued").length,
      processingJobs: jobs.filter((j) => j.status === "processing").length,
    };
  } catch (error) {
    return { id: server.id, healthy: false, queuedJobs: 0, processingJobs: 0, error: messageOf(error, "Server unreachable") };
  }
}

export function useServerStatusPoll(): void {
  const servers = useAppStore((s) => s.servers);
  const running = useRef(new Set<string>());
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    const { serverStatuses, setServerStatuses } = useAppStore.getState();
    const enabled = servers.filter((s) => s.enabled);
    // A removed or switched-off entry no longer has a state.
    const kept = serverStatuses.filter((st) => enabled.some((s) => s.id === st.id));
    if (kept.length !== serverStatuses.length) setServerStatuses(kept);

    const check = (server: BackendServer) => {
      if (running.current.has(server.id)) return;
      running.current.add(server.id);
      void checkServer(server).then((status) => {
        running.current.delete(server.id);
        if (!mounted.current) return;
        const state = useAppStore.getState();
        const current = state.servers.find((s) => s.id === server.id);
        if (!current?.enabled || current.url !== server.url) return;
        state.setServerStatuses([...state.serverStatuses.filter((st) => st.id !== server.id), status]);
      });
    };
    const tick = () => enabled.forEach(check);
    tick();
    const timer = setInterval(tick, STATUS_POLL_MS);
    return () => clearInterval(timer);
  }, [servers]);
}
