import { act, fireEvent, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient } from "../api/ApiClient";
import type { ServerInfo } from "../api/operations/jobs";
import type { WhisperModel } from "../api/operations/models";
import { useAppStore, type AppState, type BackendServerStatus } from "../api/useAppStore";
import { App } from "../app/App";
import { fakeFetch, jsonReply, type FetchCall } from "../test/fakeFetch";
import { renderWithStore } from "../test/renderWithStore";
import { SettingsPage } from "./SettingsPage";
import { makeServer } from "../test/factories";
import { FOLLOW_POLL_MS } from "./useModelDownloads";

const BASE = "http://127.0.0.1:8765";

type Handler = (call: FetchCall) => Response | Promise<Response>;

/** The connected server: models and downloads as given, the watch config unreadable. */
function serve(routes: Record<string, Handler> = {}) {
  return fakeFetch((call) => {
    const url = new URL(call.url);
    const key = `${call.method} ${url.pathname}`;
    if (routes[key]) return routes[key](call);
    if (key === "GET /api/models") return jsonReply([]);
    return jsonReply({ detail: "not here" }, 404);
  });
}

function renderPage(state: Partial<AppState> = {}) {
  return renderWithStore(<SettingsPage />, { state: { connected: true, serverUrl: BASE, ...state } });
}

function stored() {
  return JSON.parse(localStorage.getItem("quorvel")!).state;
}

const settle = () => act(async () => {});

beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
  apiClient.configure(BASE);
});

describe("server connection", () => {
  const gpu = (fields: object): ServerInfo => ({ gpu: { available: true, ...fields }, system: { platform: "Linux" } });

  it.each([
    ["a GPU", gpu({ device_name: "RTX 4090", vram_total_gb: 24 }), "RTX 4090 (24 GB)"],
    ["memory as the server gives it", gpu({ device_name: "A2", vram_total_gb: 15.99 }), "A2 (15.99 GB)"],
    ["no usable GPU", { gpu: { available: false }, system: { platform: "Linux" } }, "CPU only"],
    ["no gpu part at all", { system: { platform: "Linux" } } as unknown as ServerInfo, "CPU only"],
  ])("with %s reads %s", async (_n, info, line) => {
    serve();
    renderPage({ serverInfo: info });
    expect(screen.getByText(BASE)).toBeVisible();
    expect(screen.getByText(line)).toBeVisible();
    await settle();
  });

  it("without server info shows no processor line", async () => {
    serve();
    renderPage({ serverInfo: null });
    expect(screen.queryByText("CPU only")).toBeNull();
    await settle();
  });

  it("Disconnect forgets the URL and returns to the connect screen with http://", async () => {
    const calls = serve({ "GET /api/health": () => jsonReply({ gpu: { available: false }, system: { platform: "Linux" } }) });
    window.history.replaceState(null, "", "/settings");
    renderWithStore(<App />, { state: { connected: true, serverUrl: BASE, serverInfo: { gpu: { available: false }, system: { platform: "Linux" } } } });
    await userEvent.click(await screen.findByRole("button", { name: "Disconnect" }));
    expect(screen.getByLabelText("Server URL")).toHaveValue("http://");
    expect(stored().serverUrl).toBe("");
    expect(apiClient.isConfigured).toBe(false);
    await settle();
    expect(calls.filter((c) => c.url.endsWith("/api/health"))).toHaveLength(0);
    window.history.replaceState(null, "", "/");
  });
});

describe("additional servers", () => {
  async function add(name: string, url: string) {
    if (name) await userEvent.type(screen.getByPlaceholderText("Server name"), name);
    await userEvent.type(screen.getByPlaceholderText("http://host:8765"), url);
    await userEvent.click(screen.getByRole("button", { name: "Add server" }));
  }

  it("adds with the rules, empties the fields and persists; priorities are never renumbered", async () => {
    serve();
    renderPage();
    expect(
      screen.getByText(
        "Add additional GPU servers to distribute transcription workload. Jobs are automatically routed to the least-loaded healthy server.",
      ),
    ).toBeVisible();
    await add("", "http://gpu2:8765/");
    expect(screen.getByPlaceholderText("Server name")).toHaveValue("");
    expect(screen.getByPlaceholderText("http://host:8765")).toHaveValue("");
    await add(" Lab ", " http://192.168.1.5:8765 ");
    await add("", "http://gpu4:8765");
    await userEvent.click(screen.getByRole("button", { name: "Remove gpu2" }));
    await add("", "http://gpu5:8765");
    const servers = useAppStore.getState().servers;
    expect(servers.map(({ name, url, enabled, priority }) => ({ name, url, enabled, priority }))).toEqual([
      { name: "Lab", url: "http://192.168.1.5:8765", enabled: true, priority: 2 },
      { name: "gpu4", url: "http://gpu4:8765", enabled: true, priority: 3 },
      { name: "gpu5", url: "http://gpu5:8765", enabled: true, priority: 3 },
    ]);
    expect(new Set(servers.map((s) => s.id)).size).toBe(3);
    expect(stored().servers).toEqual(servers);
  });

  it.each([[""], ["   "]])("a URL of %j cannot be added", async (url) => {
    serve();
    renderPage();
    if (url) await userEvent.type(screen.getByPlaceholderText("http://host:8765"), url);
    expect(screen.getByRole("button", { name: "Add server" })).toBeDisabled();
  });

  it("the On box switches an entry and stores the list", async () => {
    serve();
    renderPage({ servers: [makeServer({ id: "a", name: "gpu2" })] });
    const row = screen.getByText("gpu2").closest("li")!;
    await userEvent.click(within(row).getByLabelText("On"));
    expect(useAppStore.getState().servers[0].enabled).toBe(false);
    expect(stored().servers[0].enabled).toBe(false);
    expect(within(row).getByLabelText("On")).not.toBeChecked();
  });

  it.each<[string, BackendServerStatus[], string, string | null, string | null]>([
    ["no status", [], "bg-surface-500", null, null],
    ["healthy", [{ id: "a", healthy: true, queuedJobs: 3, processingJobs: 1 }], "bg-emerald-400", "3 queued, 1 processing", null],
    ["down with an error", [{ id: "a", healthy: false, queuedJobs: 0, processingJobs: 0, error: "Failed to fetch" }], "bg-surface-500", null, "Failed to fetch"],
    ["a status of another entry", [{ id: "zz", healthy: true, queuedJobs: 9, processingJobs: 9 }], "bg-surface-500", null, null],
  ])("%s", async (_n, statuses, dot, line, error) => {
    serve();
    renderPage({ servers: [makeServer({ id: "a", name: "gpu2", enabled: false })], serverStatuses: statuses });
    const row = screen.getByText("gpu2").closest("li")!;
    expect(within(row).getByTestId("server-dot")).toHaveClass(dot);
    expect(within(row).queryByText(/queued/)?.textContent ?? null).toBe(line);
    if (error) expect(within(row).getByText(error)).toHaveClass("text-red-400");
    else expect(row.querySelector(".text-red-400")).toBeNull();
  });
});

describe("default processing options", () => {
  function toggle(format: string) {
    return screen.getByRole("button", { name: `.${format}` });
  }

  it.each([
    ["the only one pressed changes nothing", ["json"], ["json"], ["json"]],
    ["appends in the order pressed", ["txt"], ["srt", "json"], ["txt", "srt", "json"]],
    ["removes a selected one", ["json", "txt", "srt"], ["txt"], ["json", "srt"]],
    ["cannot empty the list", ["json", "txt"], ["json", "txt"], ["txt"]],
  ] as const)("output formats: %s", async (_n, start, presses, end) => {
    serve();
    renderPage({ defaultOutputFormats: [...start] });
    for (const format of presses) await userEvent.click(toggle(format));
    expect(useAppStore.getState().defaultOutputFormats).toEqual(end);
    expect(stored().defaultOutputFormats).toEqual(end);
    for (const format of ["json", "txt", "srt", "docx"]) {
      const on = (end as readonly string[]).includes(format);
      expect(toggle(format)).toHaveClass(
        ...(on ? "bg-primary-600/20 border-primary-500/30 text-primary-300" : "bg-surface-800 border-surface-600 text-surface-400").split(" "),
      );
    }
  });

  it("every control stores its one field at once, texts keystroke by keystroke and untrimmed", async () => {
    serve();
    const seen: Partial<AppState>[] = [];
    renderPage();
    const stop = useAppStore.subscribe((s, prev) => {
      const changed: Record<string, unknown> = {};
      for (const key of ["defaultModel", "defaultLanguage", "defaultDiarize", "defaultOutputTemplate"] as const) {
        if (s[key] !== prev[key]) changed[key] = s[key];
      }
      if (Object.keys(changed).length) seen.push(changed);
    });
    const model = screen.getByLabelText("Default Model") as HTMLSelectElement;
    expect([...model.options].map((o) => o.value)).toEqual(["tiny", "base", "small", "medium", "large-v3"]);
    await userEvent.selectOptions(model, "medium");
    await userEvent.type(screen.getByPlaceholderText("Auto-detect"), "de ");
    await userEvent.clear(screen.getByPlaceholderText("Auto-detect"));
    await userEvent.click(screen.getByLabelText("Enable speaker diarization by default"));
    fireEvent.change(screen.getByPlaceholderText("{original}"), { target: { value: "{date}_{original}" } });
    stop();
    expect(seen).toEqual([
      { defaultModel: "medium" },
      { defaultLanguage: "d" },
      { defaultLanguage: "de" },
      { defaultLanguage: "de " },
      { defaultLanguage: "" },
      { defaultDiarize: false },
      { defaultOutputTemplate: "{date}_{original}" },
    ]);
    expect(stored()).toMatchObject({ defaultModel: "medium", defaultLanguage: "", defaultDiarize: false, defaultOutputTemplate: "{date}_{original}" });
    expect(
      screen.getByText("Variables: {original}, {date}, {time}, {seq:03d}, {model}, {speakers}, {job_id}"),
    ).toBeVisible();
  });
});

describe("whisper models", () => {
  const model = (fields: Partial<WhisperModel>): WhisperModel => ({ name: "small", downloaded: false, ...fields });

  function rowOf(name: string) {
    return screen.getAllByTestId("model-row").find((r) => r.querySelector("p")?.textContent === name)!;
  }

  it("asks for the list once on opening; an empty list says so", async () => {
    const calls = serve();
    renderPage({ models: [model({})] });
    expect(await screen.findByText("Could not load model list from server")).toBeVisible();
    expect(calls.filter((c) => c.url === `${BASE}/api/models`)).toHaveLength(1);
  });

  it.each([
    [{ size_estimate: "~466 MB", size_mb: 466 }, "~466 MB"],
    [{ size_estimate: "", size_mb: 1500 }, "1500 MB"],
    [{ size_mb: 75 }, "75 MB"],
    [{ size_estimate: "", size_mb: 0 }, null],
    [{}, null],
  ])("%j shows the size line %j", async (fields, line) => {
    serve({ "GET /api/models": () => jsonReply([model({ name: "base", ...fields })]) });
    renderPage();
    const row = await vi.waitFor(() => rowOf("base"));
    const texts = [...row.querySelectorAll("p")].map((p) => p.textContent);
    expect(texts).toEqual(line ? ["base", line] : ["base"]);
  });

  it("an installed model shows Installed, a missing one Download", async () => {
    serve({ "GET /api/models": () => jsonReply([model({ name: "tiny", downloaded: true }), model({ name: "small" })]) });
    renderPage();
    await vi.waitFor(() => rowOf("tiny"));
    expect(within(rowOf("tiny")).getByText("Installed")).toHaveClass("text-emerald-400");
    expect(within(rowOf("small")).getByRole("button", { name: "Download" })).toBeVisible();
  });

  it("two downloads at once each keep their mark until their own request ends", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const answers: Record<string, (r: Response) => void> = {};
    const list: WhisperModel[] = [model({ name: "small" }), model({ name: "medium" })];
    serve({
      "GET /api/models": () => jsonReply(list),
      "POST /api/models/small/download": () => new Promise((r) => (answers.small = r)),
      "POST /api/models/medium/download": () => new Promise((r) => (answers.medium = r)),
    });
    renderPage();
    await vi.waitFor(() => rowOf("small"));
    await userEvent.click(within(rowOf("small")).getByRole("button", { name: "Download" }));
    await userEvent.click(within(rowOf("medium")).getByRole("button", { name: "Download" }));
    expect(within(rowOf("small")).getByText("Downloading...")).toBeVisible();
    expect(within(rowOf("medium")).getByText("Downloading...")).toBeVisible();
    list[0] = model({ name: "small", downloaded: true });
    await act(async () => answers.small(new Response(null, { status: 202 })));
    expect(within(rowOf("small")).getByText("Installed")).toBeVisible();
    expect(within(rowOf("medium")).getByText("Downloading...")).toBeVisible();
    await act(async () => answers.medium(jsonReply({ detail: "No model mirror is configured" }, 503)));
    expect(within(rowOf("medium")).getByRole("button", { name: "Download" })).toBeVisible();
  });

  it.each([
    ["the request's detail", () => jsonReply({ detail: "Unknown model: small" }, 404), "Unknown model: small"],
    ["the status without a detail", () => new Response("", { status: 500 }), "HTTP 500"],
  ])("a failed download shows %s on its row and on the console", async (_n, reply, text) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    serve({ "GET /api/models": () => jsonReply([model({ name: "small" }), model({ name: "tiny" })]), "POST /api/models/small/download": reply });
    renderPage();
    await vi.waitFor(() => rowOf("small"));
    await userEvent.click(within(rowOf("small")).getByRole("button", { name: "Download" }));
    expect(await within(rowOf("small")).findByText(text)).toHaveClass("text-red-400");
    expect(rowOf("tiny").querySelector(".text-red-400")).toBeNull();
    expect(console.error).toHaveBeenCalledWith("Download failed:", expect.any(Error));
  });

  it.each([
    [
      "an installed model without its runtime",
      model({ name: "base", downloaded: true, usable: false, reason: "The Whisper runtime is not installed" }),
      "Not usable: The Whisper runtime is not installed",
      "text-amber-400",
    ],
    [
      "a download that failed before the page opened",
      model({ name: "small", download_state: "failed", download_error: "small/model.bin does not match its sha256 sum" }),
      "small/model.bin does not match its sha256 sum",
      "text-red-400",
    ],
  ])("%s shows the server's reason on its row", async (_n, listed, text, color) => {
    serve({ "GET /api/models": () => jsonReply([listed, model({ name: "tiny", downloaded: true, usable: true })]) });
    renderPage();
    expect(await within(await vi.waitFor(() => rowOf(listed.name))).findByText(text)).toHaveClass(color);
    expect(rowOf("tiny").querySelector(".text-amber-400, .text-red-400")).toBeNull();
  });

  it("the default-model choices add the server's other runnable models to the standard names", async () => {
    serve({
      "GET /api/models": () =>
        jsonReply([
          model({ name: "pocketsphinx-en-us", downloaded: true, usable: true }),
          model({ name: "base", downloaded: true, usable: false, reason: "no runtime" }),
          model({ name: "distil-small", downloaded: true, usable: false, reason: "no runtime" }),
        ]),
    });
    renderPage();
    const box = screen.getByLabelText("Default Model") as HTMLSelectElement;
    await vi.waitFor(() =>
      expect([...box.options].map((o) => o.value)).toEqual(["tiny", "base", "small", "medium", "large-v3", "pocketsphinx-en-us"]),
    );
  });

  it("a download the server runs in the background is followed until it ends, and its failure reason shows", async () => {
    vi.useFakeTimers();
    let state: Partial<WhisperModel> = {};
    const calls = serve({
      "GET /api/models": () => jsonReply([model({ name: "small", ...state })]),
      "POST /api/models/small/download": () => {
        state = { download_state: "downloading" };
        return jsonReply({ name: "small", status: "downloading" }, 202);
      },
    });
    renderPage();
    await settle();
    fireEvent.click(within(rowOf("small")).getByRole("button", { name: "Download" }));
    await settle();
    await settle();
    expect(within(rowOf("small")).getByText("Downloading...")).toBeVisible();
    const before = calls.filter((c) => c.url.endsWith("/api/models")).length;
    await act(async () => vi.advanceTimersByTime(FOLLOW_POLL_MS));
    expect(calls.filter((c) => c.url.endsWith("/api/models")).length).toBe(before + 1);
    expect(within(rowOf("small")).getByText("Downloading...")).toBeVisible();
    state = { download_state: "failed", download_error: "No model mirror is configured (--model-mirror)" };
    await act(async () => vi.advanceTimersByTime(FOLLOW_POLL_MS));
    expect(within(rowOf("small")).getByText("No model mirror is configured (--model-mirror)")).toBeVisible();
    expect(within(rowOf("small")).getByRole("button", { name: "Download" })).toBeVisible();
    const after = calls.filter((c) => c.url.endsWith("/api/models")).length;
    await act(async () => vi.advanceTimersByTime(FOLLOW_POLL_MS * 5));
    expect(calls.filter((c) => c.url.endsWith("/api/models")).length).toBe(after);
  });
});
