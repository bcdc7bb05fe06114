import { act, fireEvent, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient } from "../api/ApiClient";
import type { Job } from "../api/operations/jobs";
import type { WhisperModel } from "../api/operations/models";
import { useAppStore } from "../api/useAppStore";
import { fakeFetch, jsonReply, type FetchCall } from "../test/fakeFetch";
import type { AppState } from "../api/useAppStore";
import { renderWithStore } from "../test/renderWithStore";
import { installFakeSocket } from "../test/fakeSocket";
import { makeJob } from "../test/factories";
import { deferred } from "../test/deferred";
import { PageRoutes } from "../test/PageRoutes";

const BASE = "http://127.0.0.1:8765";

function wavFile(name = "talk.wav") {
  return new File(["RIFF"], name, { type: "audio/wav" });
}

/** Answers the job list with `jobs` and every upload with a created job. */
function serverFake(jobs: () => Job[] = () => []) {
  return fakeFetch((call) => {
    if (call.method === "POST" && call.url.endsWith("/api/jobs")) return jsonReply(makeJob({ status: "queued" }));
    if (call.url.endsWith("/api/jobs")) return jsonReply(jobs());
    return new Response(null, { status: 204 });
  });
}

function uploads(calls: FetchCall[]) {
  return calls.filter((c) => c.method === "POST" && c.url === `${BASE}/api/jobs`);
}

function fieldsOf(call: FetchCall): [string, string][] {
  return [...(call.body as FormData).entries()].map(([key, value]) => [
    key,
    typeof value === "string" ? value : `<file ${value.name}>`,
  ]);
}

function renderPage(state: Partial<AppState> = {}) {
  return renderWithStore(<PageRoutes />, { route: "/", state: { connected: true, ...state } });
}

async function dropFiles(files: File[]) {
  await act(async () => {
    fireEvent.drop(screen.getByTestId("drop-zone"), { dataTransfer: { files } });
  });
}

async function openOptions() {
  await userEvent.click(screen.getByRole("button", { name: "Processing Options" }));
}

beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
  apiClient.configure(BASE);
  installFakeSocket();
});

describe("Model box", () => {
  const model = (name: string, downloaded: boolean): WhisperModel => ({ name, downloaded });

  it.each([
    ["the server lists no models", [], "base", ["tiny", "base", "small", "medium", "large-v3"]],
    ["some are downloaded", [model("tiny", true), model("base", true), model("small", false)], "base", ["tiny", "base"]],
    ["none is downloaded", [model("tiny", false), model("base", false)], "base", ["base"]],
    ["the default is not downloaded", [model("tiny", true), model("small", true)], "medium", ["tiny", "small", "medium"]],
    [
      "one installed cannot run",
      [model("pocketsphinx-en-us", true), { ...model("tiny", true), usable: false, reason: "no runtime" }],
      "pocketsphinx-en-us",
      ["pocketsphinx-en-us"],
    ],
    ["the default is not a standard name", [], "large-v2", ["tiny", "base", "small", "medium", "large-v3", "large-v2"]],
  ])("when %s it offers the entries and shows the model that will be sent", async (_, models, defaultModel, entries) => {
    const calls = serverFake();
    renderPage({ models, defaultModel });
    await openOptions();
    const box = screen.getByLabelText("Model") as HTMLSelectElement;
    expect(within(box).getAllByRole("option").map((o) => o.textContent)).toEqual(entries);
    expect(box.value).toBe(defaultModel);
    await dropFiles([wavFile()]);
    expect(fieldsOf(uploads(calls)[0])).toContainEqual(["model", defaultModel]);
  });
});

describe("options on the wire", () => {
  it.each([
    [
      "defaults only",
      async () => {},
      [["file", "<file talk.wav>"], ["model", "base"], ["diarize", "true"], ["output_formats", '["json","txt","srt"]']],
    ],
    [
      "every field filled",
      async () => {
        await userEvent.selectOptions(screen.getByLabelText("Model"), "small");
        await userEvent.type(screen.getByLabelText("Language"), "de ");
        await userEvent.click(screen.getByLabelText("Speaker Diarization"));
        await userEvent.type(screen.getByLabelText("Number of Speakers"), "3");
        fireEvent.change(screen.getByLabelText("Output Filename Template"), { target: { value: "{original}_{seq:03d}" } });
      },
      [
        ["file", "<file talk.wav>"], ["model", "small"], ["language", "de "], ["num_speakers", "3"],
        ["diarize", "false"], ["output_formats", '["json","txt","srt"]'], ["output_name_template", "{original}_{seq:03d}"],
      ],
    ],
    [
      "a count outside 1 to 20 is still sent, as its whole part",
      async () => {
        fireEvent.change(screen.getByLabelText("Number of Speakers"), { target: { value: "25.7" } });
      },
      [["file", "<file talk.wav>"], ["model", "base"], ["num_speakers", "25"], ["diarize", "true"], ["output_formats", '["json","txt","srt"]']],
    ],
    [
      "a cleared count is left out",
      async () => {
        fireEvent.change(screen.getByLabelText("Number of Speakers"), { target: { value: "4" } });
        fireEvent.change(screen.getByLabelText("Number of Speakers"), { target: { value: "" } });
      },
      [["file", "<file talk.wav>"], ["model", "base"], ["diarize", "true"], ["output_formats", '["json","txt","srt"]']],
    ],
  ])("%s", async (_, fill, expected) => {
    const calls = serverFake();
    renderPage();
    await openOptions();
    await fill();
    await dropFiles([wavFile()]);
    expect(uploads(calls)).toHaveLength(1);
    expect(fieldsOf(uploads(calls)[0])).toEqual(expected);
  });

  it("copies the defaults at opening and never writes changes back", async () => {
    serverFake();
    renderPage({ defaultModel: "tiny", defaultLanguage: "fr", defaultDiarize: false, defaultOutputTemplate: "{job_id}" });
    await openOptions();
    expect(screen.getByLabelText("Model")).toHaveValue("tiny");
    expect(screen.getByLabelText("Language")).toHaveValue("fr");
    expect(screen.getByLabelText("Speaker Diarization")).not.toBeChecked();
    expect(screen.getByLabelText("Output Filename Template")).toHaveValue("{job_id}");
    expect(screen.getByText("Variables: {original}, {date}, {time}, {seq:03d}, {model}, {speakers}, {job_id}")).toBeVisible();
    await userEvent.type(screen.getByLabelText("Language"), "-CA");
    expect(useAppStore.getState().defaultLanguage).toBe("fr");
  });
});

describe("uploading", () => {
  it("shows the busy state for the whole batch and refreshes the list after the last file", async () => {
    const upload = deferred<Response>();
    let listed: Job[] = [];
    const calls = fakeFetch((call) => {
      if (call.method === "POST") return upload.promise;
      return jsonReply(listed);
    });
    renderPage();
    await dropFiles([wavFile()]);
    expect(screen.getByText("Uploading...")).toBeVisible();
    expect(calls.filter((c) => c.method === "GET")).toHaveLength(0);
    listed = [makeJob({ status: "queued", original_filename: "talk.wav" })];
    await act(async () => upload.resolve(jsonReply(listed[0])));
    expect(await screen.findByText("talk.wav")).toBeVisible();
    expect(screen.queryByText("Uploading...")).toBeNull();
    expect(screen.getByText("Drop audio/video files here, or click to browse")).toBeVisible();
    expect(calls.filter((c) => c.method === "GET")).toHaveLength(1);
  });

  it.each([
    ["a refusal with a detail", () => jsonReply({ detail: "Unsupported media" }, 415), "Unsupported media"],
    ["a refusal without a detail", () => new Response("<html>", { status: 502 }), "HTTP 502"],
    ["a server that went away", () => Promise.reject(new TypeError("Failed to fetch")), "Failed to fetch"],
  ])("%s shows its message in the banner and keeps the jobs shown", async (_, reply, message) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const earlier = makeJob({ original_filename: "earlier.wav" });
    fakeFetch((call) => (call.method === "POST" ? reply() : Promise.reject(new TypeError("Failed to fetch"))));
    renderPage({ jobs: [earlier] });
    await dropFiles([wavFile()]);
    expect(await screen.findByRole("alert")).toHaveTextContent(message);
    expect(screen.getByText("earlier.wav")).toBeVisible();
  });

  it("sends files picked in the chooser, which accepts audio and video only", async () => {
    const calls = serverFake();
    renderPage();
    const input = screen.getByTestId("file-input") as HTMLInputElement;
    expect(input).toHaveAttribute("accept", "audio/*,video/*");
    expect(input.multiple).toBe(true);
    await userEvent.upload(input, [wavFile("one.wav"), wavFile("two.wav")]);
    await screen.findByText("Drop audio/video files here, or click to browse");
    expect(uploads(calls).map((c) => (c.body as FormData).get("file") as File).map((f) => f.name)).toEqual([
      "one.wav",
      "two.wav",
    ]);
  });

  it("marks the box while files are dragged over it", () => {
    renderPage();
    const zone = screen.getByTestId("drop-zone");
    expect(zone).toHaveClass("border-surface-600");
    fireEvent.dragOver(zone, { dataTransfer: { files: [] } });
    expect(zone).toHaveClass("border-primary-500", "bg-primary-500/10");
    const leave = (to: Element) => fireEvent(zone, new MouseEvent("dragleave", { bubbles: true, relatedTarget: to }));
    leave(screen.getByText("Drop audio/video files here, or click to browse"));
    expect(zone).toHaveClass("border-primary-500");
    leave(document.body);
    expect(zone).toHaveClass("border-surface-600");
    expect(zone).not.toHaveClass("border-primary-500");
  });

  it("sends a dropped file of any type", async () => {
    const calls = serverFake();
    renderPage();
    await dropFiles([new File(["%PDF"], "notes.pdf", { type: "application/pdf" })]);
    expect(uploads(calls)).toHaveLength(1);
  });
});

describe("job queue", () => {
  it("is absent while there are no jobs", () => {
    renderPage({ jobs: [] });
    expect(screen.queryByText("Job Queue")).toBeNull();
    expect(screen.queryAllByTestId("job-row")).toHaveLength(0);
  });

  it.each([
    ["queued", {}, "queued", null],
    ["processing without a message", { progress: 0.444 }, "processing", ["Processing...", "44%"]],
    ["processing with a message", { progress: 0.125, progress_message: "Transcribing" }, "processing", ["Transcribing", "13%"]],
    ["failed", { error: "Not a media file" }, "failed", ["Not a media file"]],
    ["complete", {}, "complete", null],
  ] as const)("a %s job shows its state", (_, fields, status, texts) => {
    const job = makeJob({ status, file_size: 1536, model: "small", ...fields });
    renderPage({ jobs: [job] });
    const row = screen.getByTestId("job-row");
    expect(within(row).getByLabelText(status)).toBeInTheDocument();
    expect(row).toHaveTextContent(`${job.original_filename}1.5 KBsmalljust now`);
    for (const text of texts ?? []) expect(within(row).getByText(text)).toBeVisible();
    expect(within(row).queryByRole("progressbar") !== null).toBe(status === "processing");
    expect(within(row).queryByRole("button", { name: "View results" }) !== null).toBe(status === "complete");
    expect(within(row).getByRole("button", { name: "Delete" })).toHaveClass("opacity-0", "group-hover:opacity-100");
  });

  it.each([
    [-0.5, 0],
    [0.5, 50],
    [1.2, 100],
  ])("the bar of progress %s is %s%% wide", (progress, percent) => {
    renderPage({ jobs: [makeJob({ status: "processing", progress })] });
    expect(screen.getByRole("progressbar")).toHaveStyle({ width: `${percent}%` });
  });

  it("opens a complete job's results", async () => {
    const job = makeJob({ id: "j-7", status: "complete" });
    vi.spyOn(apiClient, "getJobResult").mockResolvedValue({ duration: 0, segments: [], speakers: [] });
    renderPage({ jobs: [job] });
    await userEvent.click(screen.getByRole("button", { name: "View results" }));
    expect(screen.getByTestId("where")).toHaveTextContent("/results/j-7");
  });

  it.each([
    ["declined", false, null, [], 0],
    ["confirmed", true, null, ["j-1"], 1],
    ["confirmed but refused", true, new Error("busy"), ["j-1"], 1],
  ] as const)("a deletion %s", async (_, answer, failure, deleted, refreshes) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(answer);
    const del = vi.spyOn(apiClient, "deleteJob").mockImplementation(async () => {
      if (failure) throw failure;
    });
    const job = makeJob({ id: "j-1" });
    const list = vi.spyOn(apiClient, "listJobs").mockResolvedValue([job]);
    renderPage({ jobs: [job] });
    await userEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect(confirm).toHaveBeenCalledWith("Delete this job? This cannot be undone.");
    await act(async () => {});
    expect(del.mock.calls.map((c) => c[0])).toEqual(deleted);
    expect(list).toHaveBeenCalledTimes(refreshes);
    expect(screen.getByTestId("job-row")).toBeVisible();
    if (failure) expect(console.error).toHaveBeenCalledWith("Delete failed:", failure);
  });

  it("waits for the shell's asynchronous confirmation", async () => {
    const answer = deferred<boolean>();
    vi.spyOn(window, "confirm").mockReturnValue(answer.promise as unknown as boolean);
    const del = vi.spyOn(apiClient, "deleteJob").mockResolvedValue();
    vi.spyOn(apiClient, "listJobs").mockResolvedValue([]);
    renderPage({ jobs: [makeJob({ id: "j-2" })] });
    await userEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect(del).not.toHaveBeenCalled();
    await act(async () => answer.resolve(true));
    expect(del).toHaveBeenCalledWith("j-2");
    expect(screen.queryByTestId("job-row")).toBeNull();
  });
});

describe("deleting a job", () => {
  it.each([
    ["answered at once", () => true],
    ["answered by the shell later", () => Promise.resolve(true) as unknown as boolean],
  ])("sends one delete for a double click and holds the button while it runs, confirmation %s", async (_n, answer) => {
    const confirm = vi.spyOn(window, "confirm").mockImplementation(answer);
    const reply = deferred();
    const del = vi.spyOn(apiClient, "deleteJob").mockReturnValue(reply.promise);
    const job = makeJob({ id: "j-3" });
    vi.spyOn(apiClient, "listJobs").mockResolvedValue([job]);
    renderPage({ jobs: [job] });
    const button = screen.getByRole("button", { name: "Delete" });
    await userEvent.dblClick(button);
    await act(async () => {});
    expect(confirm).toHaveBeenCalledTimes(1);
    expect(del.mock.calls).toEqual([["j-3"]]);
    expect(button).toBeDisabled();
    await act(async () => reply.resolve());
    expect(screen.getByRole("button", { name: "Delete" })).toBeEnabled();
  });

  it("holds only the row whose deletion runs", async () => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    vi.spyOn(apiClient, "deleteJob").mockReturnValue(deferred().promise);
    const jobs = [makeJob({ id: "x" }), makeJob({ id: "y" })];
    renderPage({ jobs });
    const [first, second] = screen.getAllByTestId("job-row");
    await userEvent.click(within(first).getByRole("button", { name: "Delete" }));
    expect(within(first).getByRole("button", { name: "Delete" })).toBeDisabled();
    expect(within(second).getByRole("button", { name: "Delete" })).toBeEnabled();
  });

  it("frees the button when the deletion is declined", async () => {
    vi.spyOn(window, "confirm").mockReturnValue(false);
    renderPage({ jobs: [makeJob()] });
    await userEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect(screen.getByRole("button", { name: "Delete" })).toBeEnabled();
  });
});

describe("polling", () => {
  const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

  it("refreshes every 30 s while idle and every 5 s, counted anew, once a job runs", async () => {
    vi.useFakeTimers();
    let reply: Job[] = [makeJob({ status: "complete" })];
    const list = vi.spyOn(apiClient, "listJobs").mockImplementation(async () => reply);
    renderPage({ jobs: reply });

    await advance(29_999);
    expect(list).toHaveBeenCalledTimes(0);
    await advance(1);
    expect(list).toHaveBeenCalledTimes(1);

    reply = [makeJob({ status: "queued" })];
    await advance(30_000);
    expect(list).toHaveBeenCalledTimes(2);
    // The busy list arrived at 60 s: the next ticks are at 65 s and 70 s.
    await advance(4_999);
    expect(list).toHaveBeenCalledTimes(2);
    await advance(1);
    expect(list).toHaveBeenCalledTimes(3);
    reply = [makeJob({ status: "failed" })];
    await advance(5_000);
    expect(list).toHaveBeenCalledTimes(4);
    await advance(29_999);
    expect(list).toHaveBeenCalledTimes(4);
    await advance(1);
    expect(list).toHaveBeenCalledTimes(5);
  });

  it("redraws a row whose record changed and moves ages on with the clock", async () => {
    vi.useFakeTimers();
    const created = new Date(Date.now() - 50_000).toISOString();
    const same = { id: "s", status: "complete" as const, original_filename: "same.wav", created_at: created };
    let reply: Job[] = [makeJob(same), makeJob({ id: "c", status: "queued", original_filename: "changing.wav" })];
    vi.spyOn(apiClient, "listJobs").mockImplementation(async () => reply.map((job) => ({ ...job })));
    renderPage({ jobs: reply });
    const row = (name: string) => screen.getByText(name).closest("li") as HTMLElement;
    expect(row("same.wav")).toHaveTextContent("just now");
    reply = [reply[0], { ...reply[1], status: "failed", error: "Decoder gave up" }];
    await advance(5_000);
    expect(within(row("changing.wav")).getByText("Decoder gave up")).toBeVisible();
    await advance(30_000);
    expect(row("same.wav")).toHaveTextContent("1m ago");
  });

  it("stops when the page is left", async () => {
    vi.useFakeTimers();
    const list = vi.spyOn(apiClient, "listJobs").mockResolvedValue([]);
    const { unmount } = renderPage({ jobs: [makeJob({ status: "processing" })] });
    unmount();
    await advance(60_000);
    expect(list).not.toHaveBeenCalled();
  });
});
