// The one global store: connection state, the server lists several pages share, and the
// client settings, which persist in local storage under "quorvel".

import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";
import { apiClient } from "./ApiClient";
import type {
  BackendServer,
  BackendServerStatus,
  DocumentSegment,
  EditorialDocument,
  Job,
  JobResult,
  OutputFormat,
  PersistedFields,
  SearchHit,
  ServerInfo,
  SpeakerProfile,
  WhisperModel,
} from "./types";

export type SettingsFields = Pick<
  PersistedFields,
  "defaultModel" | "defaultDiarize" | "defaultLanguage" | "defaultOutputFormats" | "defaultOutputTemplate"
>;

export interface AppState {
  serverUrl: string;
  connected: boolean;
  serverInfo: ServerInfo | null;
  servers: BackendServer[];
  serverStatuses: BackendServerStatus[];
  jobs: Job[];
  results: Record<string, JobResult>;
  models: WhisperModel[];
  profiles: SpeakerProfile[];
  editorName: string;
  documents: EditorialDocument[];
  documentSegments: DocumentSegment[];
  /** The document whose segments `documentSegments` holds; null before the first load. */
  documentSegmentsId: string | null;
  searchResults: SearchHit[];
  searchQuery: string;
  searchTotal: number;
  defaultModel: string;
  defaultDiarize: boolean;
  defaultLanguage: string;
  defaultOutputFormats: OutputFormat[];
  defaultOutputTemplate: string;

  setServer: (url: string) => void;
  connect: () => Promise<boolean>;
  disconnect: () => void;
  refreshJobs: () => Promise<void>;
  loadResult: (jobId: string) => Promise<void>;
  refreshModels: () => Promise<void>;
  refreshProfiles: () => Promise<void>;
  setEditorName: (name: string) => void;
  refreshDocuments: () => Promise<void>;
  loadDocumentSegments: (documentId: string) => Promise<void>;
  setSearchResults: (hits: SearchHit[], total: number) => void;
  setSearchQuery: (text: string) => void;
  updateSettings: (fields: Partial<SettingsFields>) => void;
  updateJob: (jobId: string, fields: Partial<Job>) => void;
  setServers: (servers: BackendServer[]) => void;
  setServerStatuses: (statuses: BackendServerStatus[]) => void;
}

export const STORAGE_KEY = "quorvel";

/** The persisted fields, in the order the stored record keeps them. */
const PERSISTED_KEYS = [
  "serverUrl",
  "defaultModel",
  "defaultDiarize",
  "defaultLanguage",
  "defaultOutputFormats",
  "defaultOutputTemplate",
  "servers",
  "editorName",
] as const satisfies readonly (keyof PersistedFields)[];

function persistedPart(state: AppState): PersistedFields {
  const part: Record<string, unknown> = {};
  for (const key of PERSISTED_KEYS) part[key] = state[key];
  return part as unknown as PersistedFields;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : "";
}

export const useAppStore = create<AppState>()(
  persist(
    (set, get) => {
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

      async function load<T>(what: string, fetchList: () => Promise<T>, apply: (value: T) => void) {
        try {
          apply(await fetchList());
        } catch (error) {
          console.warn(what, error);
        }
      }

      // A reply applies only when no later request of the same list has applied already,
      // so a slow periodic load never puts older data over newer.
      const issued = { documents: 0, documentSegments: 0 };
      const applied = { documents: 0, documentSegments: 0 };
      function loadInOrder<T>(
        what: string,
        list: keyof typeof issued,
        fetchList: () => Promise<T>,
        apply: (value: T) => void,
      ) {
        const id = ++issued[list];
        return load(what, fetchList, (value) => {
          if (id < applied[list]) return;
          applied[list] = id;
          apply(value);
        });
      }

      return {
        serverUrl: "",
        connected: false,
        serverInfo: null,
        servers: [],
        serverStatuses: [],
        jobs: [],
        results: {},
        models: [],
        profiles: [],
        editorName: "",
        documents: [],
        documentSegments: [],
        documentSegmentsId: null,
        searchResults: [],
        searchQuery: "",
        searchTotal: 0,
        defaultModel: "base",
        defaultDiarize: true,
        defaultLanguage: "",
        defaultOutputFormats: ["json", "txt", "srt"],
        defaultOutputTemplate: "",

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
              _error: messageOf(error) || "Failed to load result",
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

        setEditorName: (name) => set({ editorName: name }),

        refreshDocuments: () =>
          loadInOrder(
            "Failed to refresh documents:",
            "documents",
            () => apiClient.listDocuments(),
            (documents) => set({ documents }),
          ),

        loadDocumentSegments: (documentId) =>
          loadInOrder(
            "Failed to load document segments:",
            "documentSegments",
            () => apiClient.listDocumentSegments(documentId),
            (documentSegments) => set({ documentSegments, documentSegmentsId: documentId }),
          ),

        setSearchResults: (hits, total) => set({ searchResults: hits, searchTotal: total }),
        setSearchQuery: (text) => set({ searchQuery: text }),
        updateSettings: (fields) => set({ ...fields }),
        updateJob: (jobId, fields) =>
          set({ jobs: get().jobs.map((job) => (job.id === jobId ? { ...job, ...fields } : job)) }),
        setServers: (servers) => set({ servers }),
        setServerStatuses: (statuses) => set({ serverStatuses: statuses }),
      };
    },
    {
      name: STORAGE_KEY,
      version: 0,
      storage: createJSONStorage(() => window.localStorage),
      partialize: persistedPart,
      // Only the persisted fields may come back from storage; a stray key such as
      // "connected" or an action's name in a damaged record must not replace live state.
      merge: (stored, current) => {
        const fields = (typeof stored === "object" && stored !== null ? stored : {}) as Record<
          string,
          unknown
        >;
        const restored: Partial<PersistedFields> = {};
        for (const key of PERSISTED_KEYS) {
          if (key in fields) (restored as Record<string, unknown>)[key] = fields[key];
        }
        return { ...current, ...restored };
      },
    },
  ),
);
