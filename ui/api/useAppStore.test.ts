import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { makeJob as makeAnyJob } from "../test/factories";
import { fakeFetch, jsonReply, type FetchCall } from "../test/fakeFetch";
import type { Job } from "./operations/jobs";
import type { AppState } from "./useAppStore";

const KEY = "quorvel";
const INFO = { gpu: { available: true, device_name: "RTX 4090", vram_total_gb: 24 }, system: { platform: "Linux" } };

/** A store created anew, as at page start, over whatever local storage holds now. */
async function freshStore() {
  vi.resetModules();
  const { useAppStore } = await import("./useAppStore");
  const { apiClient } = await import("./ApiClient");
  return { store: useAppStore, apiClient };
}

const STAMP = "2025-01-01T00:00:00";

function makeJob(fields: Partial<Job> = {}): Job {
  return makeAnyJob({
    id: "j1", status: "processing", original_filename: "a.wav", file_size: 10,
    created_at: STAMP, updated_at: STAMP, completed_at: null, progress: 0.1, ...fields,
  });
}

const DEFAULT_RECORD =
  '{"state":{"serverUrl":"","defaultModel":"base","defaultDiarize":true,"defaultLanguage":"",' +
  '"defaultOutputFormats":["json","txt","srt"],"defaultOutputTemplate":"","servers":[],"editorName":""},"version":0}';

describe("persisted record", () => {
  it("is written byte for byte with the eight fields in order after an update", async () => {
    const { store } = await freshStore();
    store.getState().setServer("http://127.0.0.1:8765");
    expect(localStorage.getItem(KEY)).toBe(
      '{"state":{"serverUrl":"http://127.0.0.1:8765","defaultModel":"base","defaultDiarize":true,' +
        '"defaultLanguage":"","defaultOutputFormats":["json","txt","srt"],"defaultOutputTemplate":"",' +
        '"servers":[],"editorName":""},"version":0}',
    );
  });

  it("keeps every persisted field and nothing else", async () => {
    const { store } = await freshStore();
    const server = { id: "u1", name: "Lab", url: "http://127.0.0.1:9000", enabled: true, priority: 1 };
    const s = store.getState();
    s.updateSettings({ defaultModel: "small", defaultDiarize: false, defaultLanguage: "de" });
    s.updateSettings({ defaultOutputFormats: ["srt", "json"], defaultOutputTemplate: "{original}" });
    s.setServers([server]);
    s.setEditorName("  Ann ");
    s.setSearchQuery("budget");
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual({
      state: {
        serverUrl: "", defaultModel: "small", defaultDiarize: false, defaultLanguage: "de",
        defaultOutputFormats: ["srt", "json"], defaultOutputTemplate: "{original}",
        servers: [server], editorName: "  Ann ",
      },
      version: 0,
    });
  });

  it.each([
    ["updateJob", (s: AppState) => s.updateJob("none", { progress: 1 })],
    ["setSearchQuery", (s: AppState) => s.setSearchQuery("x")],
    ["setServerStatuses", (s: AppState) => s.setServerStatuses([])],
  ])("is rewritten by %s although no persisted field changed", async (_n, act) => {
    const { store } = await freshStore();
    expect(localStorage.getItem(KEY)).toBeNull();
    act(store.getState());
    expect(localStorage.getItem(KEY)).toBe(DEFAULT_RECORD);
  });
});

describe("hydration", () => {
  let error: ReturnType<typeof vi.spyOn>;
  let warn: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    error = vi.spyOn(console, "error").mockImplementation(() => {});
    warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  });

  it.each([
    ["no item", null, {}, 0],
    ["URL and name, version 0", '{"state":{"serverUrl":"http://127.0.0.1:1","editorName":"Ann"},"version":0}', { serverUrl: "http://127.0.0.1:1", editorName: "Ann" }, 0],
    ["no version", '{"state":{"serverUrl":"http://127.0.0.1:2"}}', { serverUrl: "http://127.0.0.1:2" }, 0],
    ["a list replaced whole", '{"state":{"defaultOutputFormats":["docx"]},"version":0}', { defaultOutputFormats: ["docx"] }, 0],
    ["version 1", '{"state":{"serverUrl":"http://127.0.0.1:3"},"version":1}', {}, 1],
    ["invalid JSON", "{not json", {}, 0],
    ["live fields in a damaged record", '{"state":{"connected":true,"jobs":[1],"connect":"x","serverUrl":"http://127.0.0.1:4"},"version":0}', { serverUrl: "http://127.0.0.1:4" }, 0],
  ])("%s", async (_name, item, expected, errors) => {
    if (item !== null) localStorage.setItem(KEY, item);
    const { store } = await freshStore();
    const state = store.getState();
    expect({
      serverUrl: state.serverUrl, editorName: state.editorName, defaultModel: state.defaultModel,
      defaultDiarize: state.defaultDiarize, defaultLanguage: state.defaultLanguage,
      defaultOutputFormats: state.defaultOutputFormats, defaultOutputTemplate: state.defaultOutputTemplate,
      servers: state.servers, connected: state.connected, jobs: state.jobs,
    }).toEqual({
      serverUrl: "", editorName: "", defaultModel: "base", defaultDiarize: true, defaultLanguage: "",
      defaultOutputFormats: ["json", "txt", "srt"], defaultOutputTemplate: "", servers: [],
      connected: false, jobs: [], ...expected,
    });
    expect(typeof state.connect).toBe("function");
    expect(error).toHaveBeenCalledTimes(errors);
    expect(warn).not.toHaveBeenCalled();
    // Reading never writes; the first update does, with version 0.
    expect(localStorage.getItem(KEY)).toBe(item);
    state.setSearchQuery("q");
    expect(JSON.parse(localStorage.getItem(KEY)!).version).toBe(0);
  });

  it("works without local storage and warns at each update", async () => {
    vi.spyOn(window, "localStorage", "get").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    const { store } = await freshStore();
    store.getState().setServer("http://127.0.0.1:5");
    store.getState().setEditorName("Bo");
    expect(store.getState().serverUrl).toBe("http://127.0.0.1:5");
    expect(store.getState().editorName).toBe("Bo");
    expect(warn).toHaveBeenCalledTimes(2);
  });
});

/** A fake server whose answers the test releases one by one. */
function manualServer() {
  const pending: { call: FetchCall; answer: (r: Response) => void }[] = [];
  const calls = fakeFetch(
    (call) => new Promise<Response>((answer) => pending.push({ call, answer })),
  );
  const take = (path: string) => {
    const index = pending.findIndex((p) => p.call.url.endsWith(path));
    if (index === -1) throw new Error(`no pending request for ${path}`);
    return pending.splice(index, 1)[0];
  };
  return { calls, pending, take };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("connect", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("fails quietly on a failed health check and asks nothing else", async () => {
    const { store } = await freshStore();
    store.getState().setServer("http://127.0.0.1:8765");
    const calls = fakeFetch(() => jsonReply({ detail: "down" }, 503));
    const error = vi.spyOn(console, "error");
    const warn = vi.spyOn(console, "warn");
    await expect(store.getState().connect()).resolves.toBe(false);
    expect(calls.map((c) => c.url)).toEqual(["http://127.0.0.1:8765/api/health"]);
    expect(store.getState()).toMatchObject({ connected: false, serverInfo: null });
    expect(error).not.toHaveBeenCalled();
    expect(warn).not.toHaveBeenCalled();
  });

  it("configures the client from the stored URL and connects before the lists arrive", async () => {
    const { store, apiClient } = await freshStore();
    store.setState({ serverUrl: "http://127.0.0.1:8765/" });
    const server = manualServer();
    const outcome = store.getState().connect();
    expect(apiClient.baseUrl).toBe("http://127.0.0.1:8765");
    server.take("/api/health").answer(jsonReply(INFO));
    await flush();
    expect(store.getState()).toMatchObject({ connected: true, serverInfo: INFO, jobs: [] });
    expect(server.pending.map((p) => p.call.url.replace(apiClient.baseUrl, ""))).toEqual([
      "/api/jobs", "/api/models", "/api/speakers/profiles",
    ]);
    server.take("/api/jobs").answer(jsonReply([makeJob()]));
    server.take("/api/models").answer(jsonReply({ models: [{ name: "base", downloaded: true }] }));
    server.take("/api/speakers/profiles").answer(jsonReply([{ id: "p1" }]));
    await expect(outcome).resolves.toBe(true);
    expect(store.getState().jobs).toEqual([makeJob()]);
    expect(store.getState().models).toEqual([{ name: "base", downloaded: true }]);
    expect(store.getState().profiles).toEqual([{ id: "p1" }]);
  });

  it.each([
    ["the job list", "/api/jobs", { jobs: [], models: [{ name: "tiny" }], profiles: [{ id: "p" }] }],
    ["the model list", "/api/models", { jobs: [{ id: "j" }], models: [], profiles: [{ id: "p" }] }],
    ["the profile list", "/api/speakers/profiles", { jobs: [{ id: "j" }], models: [{ name: "tiny" }], profiles: [] }],
  ])("stays connected when %s fails alone", async (_n, failing, lists) => {
    const { store } = await freshStore();
    store.getState().setServer("http://127.0.0.1:8765");
    const warn = vi.spyOn(console, "warn");
    fakeFetch((call) => {
      const path = new URL(call.url).pathname;
      if (path === failing) return new Response("not found", { status: 404 });
      if (path === "/api/health") return jsonReply(INFO);
      if (path === "/api/jobs") return jsonReply([{ id: "j" }]);
      if (path === "/api/models") return jsonReply([{ name: "tiny" }]);
      return jsonReply([{ id: "p" }]);
    });
    await expect(store.getState().connect()).resolves.toBe(true);
    expect(store.getState()).toMatchObject({ connected: true, ...lists });
    expect(warn).not.toHaveBeenCalled();
  });

  it("a slow failing attempt does not tear down the connection a newer one made", async () => {
    const { store } = await freshStore();
    store.getState().setServer("http://127.0.0.1:8765");
    const server = manualServer();
    const first = store.getState().connect();
    const second = store.getState().connect();
    const [oldHealth, newHealth] = [server.pending[0], server.pending[1]];
    newHealth.answer(jsonReply(INFO));
    await flush();
    for (const p of server.pending.splice(0).filter((p) => p !== oldHealth)) p.answer(jsonReply([]));
    await expect(second).resolves.toBe(true);
    oldHealth.answer(new Response(null, { status: 500 }));
    await expect(first).resolves.toBe(true);
    expect(store.getState()).toMatchObject({ connected: true, serverInfo: INFO });
    // Both attempts made their own health check; only the newer went on to the lists.
    expect(server.calls.map((c) => new URL(c.url).pathname)).toEqual([
      "/api/health", "/api/health", "/api/jobs", "/api/models", "/api/speakers/profiles",
    ]);
  });

  it("a slow succeeding attempt for an old URL does not override a newer failure", async () => {
    const { store } = await freshStore();
    const server = manualServer();
    store.getState().setServer("http://127.0.0.1:1111");
    const first = store.getState().connect();
    store.getState().setServer("http://127.0.0.1:2222");
    const second = store.getState().connect();
    server.take("2222/api/health").answer(new Response(null, { status: 502 }));
    await expect(second).resolves.toBe(false);
    server.take("1111/api/health").answer(jsonReply(INFO));
    await flush();
    expect(store.getState()).toMatchObject({ connected: false, serverInfo: null });
    // Its list loads still go out, as every successful health check's do, but change nothing.
    for (const p of server.pending.splice(0)) p.answer(jsonReply([makeJob()]));
    await expect(first).resolves.toBe(false);
    expect(store.getState().jobs).toEqual([]);
    expect(server.calls).toHaveLength(5);
  });

  it("two successful attempts make two health checks and two rounds of list loads", async () => {
    const { store } = await freshStore();
    store.getState().setServer("http://127.0.0.1:8765");
    const calls = fakeFetch((call) =>
      call.url.endsWith("/api/health") ? jsonReply(INFO) : jsonReply([]),
    );
    const outcomes = await Promise.all([store.getState().connect(), store.getState().connect()]);
    expect(outcomes).toEqual([true, true]);
    expect(calls.filter((c) => c.url.endsWith("/api/health"))).toHaveLength(2);
    expect(calls).toHaveLength(8);
  });
});

describe("actions", () => {
  it("disconnect clears the connection and its lists and keeps everything else", async () => {
    const { store, apiClient } = await freshStore();
    store.getState().setServer("http://127.0.0.1:8765");
    const kept = {
      results: { j1: { duration: 1, segments: [], speakers: [] } },
      documents: [{ id: "d" }] as never[], searchQuery: "q", searchTotal: 3, editorName: "Ann",
    };
    store.setState({
      connected: true, serverInfo: INFO, jobs: [makeJob()], models: [{ name: "b", downloaded: true }],
      profiles: [{ id: "p" }] as never[], ...kept,
    });
    store.getState().disconnect();
    expect(store.getState()).toMatchObject({
      connected: false, serverInfo: null, jobs: [], models: [], profiles: [],
      serverUrl: "http://127.0.0.1:8765", ...kept,
    });
    expect(apiClient.isConfigured).toBe(true);
  });

  it.each([
    ["a matching id", "j2", [makeJob(), makeJob({ id: "j2", progress: 0.7, progress_message: "Aligning" }), makeJob({ id: "j3" })]],
    ["no matching id", "zz", [makeJob(), makeJob({ id: "j2" }), makeJob({ id: "j3" })]],
  ])("updateJob with %s", async (_n, id, expected) => {
    const { store } = await freshStore();
    store.setState({ jobs: [makeJob(), makeJob({ id: "j2" }), makeJob({ id: "j3" })] });
    store.getState().updateJob(id, { progress: 0.7, progress_message: "Aligning" });
    expect(store.getState().jobs).toEqual(expected);
  });

  it("loadResult keeps results of jobs loading at once and stores a placeholder on failure", async () => {
    const { store } = await freshStore();
    store.getState().setServer("http://127.0.0.1:8765");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const server = manualServer();
    const a = store.getState().loadResult("a");
    const b = store.getState().loadResult("b");
    server.take("/api/jobs/b/result").answer(jsonReply({ detail: "Result not ready" }, 409));
    server.take("/api/jobs/a/result").answer(jsonReply({ duration: 5, segments: [], speakers: ["S0"] }));
    await Promise.all([a, b]);
    expect(store.getState().results).toEqual({
      a: { duration: 5, segments: [], speakers: ["S0"] },
      b: { duration: 0, segments: [], speakers: [], speaker_matches: {}, output_files: {}, _error: "Result not ready" },
    });
    expect(warn).toHaveBeenCalledWith("Failed to load result:", expect.any(Error));
  });

  // Each row: the action, its fixed warning, and how its list is seeded and read.
  const listOf = (field: "jobs" | "models" | "profiles" | "documents") => ({
    seed: (list: unknown[]) => ({ [field]: list }),
    read: (s: AppState) => s[field],
  });
  const segmentsOfD1 = {
    seed: (list: unknown[]) => ({ segmentsByDocument: { d1: list } }),
    read: (s: AppState) => s.segmentsByDocument.d1,
  };
  it.each([
    ["refreshJobs", listOf("jobs"), "Failed to refresh jobs:", (s: AppState) => s.refreshJobs()],
    ["refreshModels", listOf("models"), "Failed to refresh models:", (s: AppState) => s.refreshModels()],
    ["refreshProfiles", listOf("profiles"), "Failed to refresh profiles:", (s: AppState) => s.refreshProfiles()],
    ["refreshDocuments", listOf("documents"), "Failed to refresh documents:", (s: AppState) => s.refreshDocuments()],
    ["loadDocumentSegments", segmentsOfD1, "Failed to load document segments:", (s: AppState) => s.loadDocumentSegments("d1")],
  ] as const)("%s keeps the old list and warns on failure, and replaces it on success", async (_n, list, text, act) => {
    const { store } = await freshStore();
    store.getState().setServer("http://127.0.0.1:8765");
    store.setState(list.seed([{ id: "old" }]) as Partial<AppState>);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    fakeFetch(() => new Response(null, { status: 500 }));
    await expect(act(store.getState())).resolves.toBeUndefined();
    expect(list.read(store.getState())).toEqual([{ id: "old" }]);
    expect(warn).toHaveBeenCalledWith(text, expect.objectContaining({ message: "HTTP 500" }));
    fakeFetch(() => jsonReply([{ id: "new" }]));
    await act(store.getState());
    expect(list.read(store.getState())).toEqual([{ id: "new" }]);
  });

  it("refreshModels reads a {models} reply like a bare list", async () => {
    const { store } = await freshStore();
    store.getState().setServer("http://127.0.0.1:8765");
    fakeFetch(() => jsonReply({ models: [{ name: "medium", downloaded: false }] }));
    await store.getState().refreshModels();
    expect(store.getState().models).toEqual([{ name: "medium", downloaded: false }]);
  });

  it("setSearchResults sets hits and total in one update", async () => {
    const { store } = await freshStore();
    const seen: number[] = [];
    store.subscribe((s) => seen.push(s.searchTotal));
    store.getState().setSearchResults([{ document_id: "d" } as never], 12);
    expect(seen).toEqual([12]);
    expect(store.getState().searchResults).toEqual([{ document_id: "d" }]);
  });

  it.each([
    ["in the order asked", ["d1", "d2"]],
    ["the older one last", ["d2", "d1"]],
  ])("segment loads of two documents answered %s keep each document's own rows", async (_n, order) => {
    const { store } = await freshStore();
    const { segmentsOf } = await import("./useAppStore");
    store.getState().setServer("http://127.0.0.1:8765");
    const server = manualServer();
    const first = store.getState().loadDocumentSegments("d1");
    const second = store.getState().loadDocumentSegments("d2");
    expect(segmentsOf("d2")(store.getState())).toEqual([]);
    for (const doc of order) {
      server.take(`/api/editorial/documents/${doc}/segments`).answer(jsonReply([{ id: `${doc}-s1` }]));
      await flush();
    }
    await Promise.all([first, second]);
    expect(segmentsOf("d1")(store.getState())).toEqual([{ id: "d1-s1" }]);
    expect(segmentsOf("d2")(store.getState())).toEqual([{ id: "d2-s1" }]);
  });

  it("gives the same empty list for a document not loaded yet, so a page is not redrawn for nothing", async () => {
    const { store } = await freshStore();
    const { segmentsOf } = await import("./useAppStore");
    expect(segmentsOf("x")(store.getState())).toBe(segmentsOf("y")(store.getState()));
  });
});

describe("periodic lists answered out of order", () => {
  const documentsCase = {
    start: (s: AppState) => s.refreshDocuments(),
    read: (s: AppState) => s.documents,
  };
  const segmentsCase = {
    start: (s: AppState) => s.loadDocumentSegments("d1"),
    read: (s: AppState) => s.segmentsByDocument.d1,
  };

  // Two loads of the same list are started in order; the answers arrive as the row says.
  it.each([
    ["documents, newer answered first", documentsCase, [1, 0], "newer"],
    ["documents, older answered first", documentsCase, [0, 1], "newer"],
    ["segments, newer answered first", segmentsCase, [1, 0], "newer"],
    ["segments, older answered first", segmentsCase, [0, 1], "newer"],
  ] as const)("%s: the newer list stays", async (_n, list, answerOrder, kept) => {
    const { store } = await freshStore();
    store.getState().setServer("http://127.0.0.1:8765");
    const server = manualServer();
    const loads = [list.start(store.getState()), list.start(store.getState())];
    const [older, newer] = [...server.pending];
    const replies = [older, newer];
    const bodies = [[{ id: "older" }], [{ id: "newer" }]];
    for (const index of answerOrder) {
      replies[index].answer(jsonReply(bodies[index]));
      await flush();
    }
    await Promise.all(loads);
    expect(list.read(store.getState())).toEqual([{ id: kept }]);
  });

  it("segments stay with their document, also when an older document answers last", async () => {
    const { store } = await freshStore();
    store.getState().setServer("http://127.0.0.1:8765");
    const server = manualServer();
    const a = store.getState().loadDocumentSegments("A");
    const b = store.getState().loadDocumentSegments("B");
    server.take("/documents/B/segments").answer(jsonReply([{ id: "b1" }]));
    await b;
    server.take("/documents/A/segments").answer(jsonReply([{ id: "a1" }]));
    await a;
    expect(store.getState().segmentsByDocument).toEqual({ A: [{ id: "a1" }], B: [{ id: "b1" }] });
  });
});
