// The server connection: its URL, whether it answers, and the additional servers.

import { apiClient } from "../ApiClient";
import type { ServerInfo } from "../operations/jobs";
import type { Slice } from "./slice";

/** A further transcription server the user lists; known only to the client. */
export interface BackendServer {
  id: string;
  name: string;
  url: string;
  enabled: boolean;
  priority: number;
}

export interface BackendServerStatus {
  id: string;
  healthy: boolean;
  queuedJobs: number;
  processingJobs: number;
  error?: string;
}

export interface ConnectionSlice {
  serverUrl: string;
  connected: boolean;
  serverInfo: ServerInfo | null;
  servers: BackendServer[];
  serverStatuses: BackendServerStatus[];

  setServer: (url: string) => void;
  connect: () => Promise<boolean>;
  disconnect: () => void;
  setServers: (servers: BackendServer[]) => void;
  setServerStatuses: (statuses: BackendServerStatus[]) => void;
}

export const createConnectionSlice: Slice<ConnectionSlice> = (set, get) => {
  // Only the newest connection attempt may write its outcome; an older one that ends
  // late must not tear down the connection a newer one made.
  let latestAttempt = 0;
  let latestOutcome: Promise<boolean> = Promise.resolve(false);

  async function attempt(id: number): Promise<boolean> {
    const isLatest = () => id === latestAttempt;
    apiClient.configure(get().serverUrl);
    let info: ServerInfo;
    try {
      info = await apiClient.health();
    } catch {
      if (!isLatest()) return latestOutcome;
      set({ connected: false, serverInfo: null });
      return false;
    }
    if (isLatest()) set({ connected: true, serverInfo: info });

    const [jobs, models, profiles] = await Promise.allSettled([
      apiClient.listJobs(),
      apiClient.listModels(),
      apiClient.listProfiles(),
    ]);
    if (!isLatest()) return latestOutcome;
    set({
      jobs: jobs.status === "fulfilled" && Array.isArray(jobs.value) ? jobs.value : [],
      models: models.status === "fulfilled" && Array.isArray(models.value) ? models.value : [],
      profiles:
        profiles.status === "fulfilled" && Array.isArray(profiles.value) ? profiles.value : [],
    });
    return true;
  }

  return {
    serverUrl: "",
    connected: false,
    serverInfo: null,
    servers: [],
    serverStatuses: [],

    setServer: (url) => {
      set({ serverUrl: url });
      apiClient.configure(url);
    },

    connect: () => {
      const id = ++latestAttempt;
      latestOutcome = attempt(id);
      return latestOutcome;
    },

    disconnect: () => set({ connected: false, serverInfo: null, jobs: [], models: [], profiles: [] }),
    setServers: (servers) => set({ servers }),
    setServerStatuses: (statuses) => set({ serverStatuses: statuses }),
  };
};
