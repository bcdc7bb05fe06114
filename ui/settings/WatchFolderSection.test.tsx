import { act, fireEvent, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient } from "../api/ApiClient";
import type { WatchConfig } from "../api/operations/watch";
import { useAppStore } from "../api/useAppStore";
import { fakeFetch, jsonReply, type FetchCall } from "../test/fakeFetch";
import { renderWithStore } from "../test/renderWithStore";
import { makeWatchConfig } from "../test/factories";
import { SAVED_MESSAGE_MS } from "./useWatchConfig";
import { WatchFolderSection } from "./WatchFolderSection";

const BASE = "http://127.0.0.1:8765";

/**
 * The server's watch config. A save is answered by `onSave` (by default: stored as sent);
 * `hold` makes saves wait until the test lets them go.
 */
function watchServer(initial: WatchConfig | null, onSave?: (sent: WatchConfig) => Response) {
  const server = {
    config: initial,
    hold: false,
    pending: [] as (() => void)[],
    saves: [] as WatchConfig[],
  };
  const answerSave = (call: FetchCall) => {
    const sent = JSON.parse(String(call.body)) as WatchConfig;
    server.saves.push(sent);
    if (onSave) return onSave(sent);
    server.config = sent;
    return jsonReply(sent);
  };
  fakeFetch((call) => {
    if (call.method === "GET") {
      return server.config ? jsonReply(server.config) : Promise.reject(new TypeError("Failed to fetch"));
    }
    if (!server.hold) return answerSave(call);
    return new Promise<Response>((resolve) => server.pending.push(() => resolve(answerSave(call))));
  });
  return server;
}

async function renderSection() {
  const view = renderWithStore(<WatchFolderSection />);
  await act(async () => {});
  return view;
}

const saveButton = () => screen.getByRole("button", { name: "Save Watch Folder Settings" });
const infolder = () => screen.getByPlaceholderText("C:\\Watch\\Input");

beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
  apiClient.configure(BASE);
});

describe("loading", () => {
  it("draws nothing, logs nothing, when the config cannot be read", async () => {
    const warn = vi.spyOn(console, "warn");
    const error = vi.spyOn(console, "error");
    watchServer(null);
    const { container } = await renderSection();
    expect(container).toBeEmptyDOMElement();
    expect(screen.queryByText("Watch Folder")).toBeNull();
    expect(warn).not.toHaveBeenCalled();
    expect(error).not.toHaveBeenCalled();
  });

  it("shows the stored values, clean, with Active for an enabled config", async () => {
    watchServer(makeWatchConfig({ enabled: true, infolder: "/w/in", poll_interval: 12 }));
    await renderSection();
    expect(screen.getByRole("heading", { name: "Watch Folder" })).toBeVisible();
    expect(infolder()).toHaveValue("/w/in");
    expect(screen.getByLabelText("Poll Interval (seconds)")).toHaveValue(12);
    expect(screen.getByText("Active")).toBeVisible();
    expect(saveButton()).toBeDisabled();
  });
});

describe("dirty rule", () => {
  it("unticking and ticking Diarize again is clean, and Active comes back", async () => {
    watchServer(makeWatchConfig({ enabled: true }));
    await renderSection();
    await userEvent.click(screen.getByLabelText("Diarize"));
    expect(saveButton()).toBeEnabled();
    expect(screen.queryByText("Active")).toBeNull();
    await userEvent.click(screen.getByLabelText("Diarize"));
    expect(saveButton()).toBeDisabled();
    expect(screen.getByText("Active")).toBeVisible();
  });

  it("pressing the only output format makes no change", async () => {
    watchServer(makeWatchConfig({ default_output_formats: ["srt"] }));
    await renderSection();
    await userEvent.click(screen.getByRole("button", { name: ".srt" }));
    expect(saveButton()).toBeDisabled();
  });

  it("a key the server did not send is a change once a field sets it", async () => {
    const { video_dir: _gone, ...lacking } = makeWatchConfig({ editorial_mode: true });
    watchServer(lacking as WatchConfig);
    await renderSection();
    const field = screen.getByPlaceholderText("./data/videos");
    fireEvent.change(field, { target: { value: "/v" } });
    fireEvent.change(field, { target: { value: "" } });
    expect(saveButton()).toBeEnabled();
  });
});

describe("number fields", () => {
  it.each([
    ["", 5],
    ["0", 5],
    ["12.9", 12],
    ["300", 300],
  ])("poll interval %j shows %d at once", async (typed, shown) => {
    watchServer(makeWatchConfig({ poll_interval: 30 }));
    await renderSection();
    const field = screen.getByLabelText("Poll Interval (seconds)");
    expect(field).toHaveAttribute("min", "1");
    expect(field).toHaveAttribute("max", "300");
    fireEvent.change(field, { target: { value: typed } });
    expect(field).toHaveValue(shown);
  });

  it.each([
    ["", 2],
    ["0", 0],
    ["0.5", 0.5],
    ["29.5", 29.5],
  ])("overlap %j shows %d", async (typed, shown) => {
    watchServer(makeWatchConfig({ editorial_mode: true, editorial_overlap_seconds: 4 }));
    await renderSection();
    const field = screen.getByLabelText("Overlap Between Segments (seconds)");
    expect(field).toHaveAttribute("step", "0.5");
    fireEvent.change(field, { target: { value: typed } });
    expect(field).toHaveValue(shown);
  });
});

describe("editorial sub-form", () => {
  it("shows only with editorial mode on, and its hidden values are still sent", async () => {
    const server = watchServer(
      makeWatchConfig({ editorial_mode: true, editorial_overlap_seconds: 1.5, video_dir: "/w/videos", preserve_video: true }),
    );
    await renderSection();
    expect(screen.getByText("Subfolders become documents, files within are segments for editorial review")).toBeVisible();
    expect(screen.getByLabelText("Preserve video files for editor playback")).toBeChecked();
    await userEvent.click(screen.getByLabelText("Editorial Mode"));
    expect(screen.queryByLabelText("Overlap Between Segments (seconds)")).toBeNull();
    expect(screen.queryByPlaceholderText("./data/videos")).toBeNull();
    await userEvent.click(saveButton());
    expect(server.saves[0]).toMatchObject({
      editorial_mode: false, editorial_overlap_seconds: 1.5, video_dir: "/w/videos", preserve_video: true,
    });
  });
});

describe("saving", () => {
  it("sends the whole copy with unknown keys, shows Saved for 3 s, and is clean after", async () => {
    vi.useFakeTimers();
    const server = watchServer(makeWatchConfig({ extra_key: { kept: [1, 2] } }));
    await renderSection();
    fireEvent.change(infolder(), { target: { value: "/w/in" } });
    fireEvent.click(saveButton());
    await act(async () => {});
    expect(server.saves).toEqual([makeWatchConfig({ extra_key: { kept: [1, 2] }, infolder: "/w/in" })]);
    expect(screen.getByText("Saved")).toHaveClass("text-emerald-400");
    expect(saveButton()).toBeDisabled();
    await act(async () => vi.advanceTimersByTime(SAVED_MESSAGE_MS - 1));
    expect(screen.getByText("Saved")).toBeVisible();
    await act(async () => vi.advanceTimersByTime(1));
    expect(screen.queryByText("Saved")).toBeNull();
  });

  it.each([
    ["the server's detail", () => jsonReply({ detail: "The input folder must lie inside a watch root" }, 400), "The input folder must lie inside a watch root"],
    ["the status", () => new Response("oops", { status: 500 }), "HTTP 500"],
  ])("a failure shows %s in red until the next save, and keeps the edits", async (_n, reply, text) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    watchServer(makeWatchConfig(), reply);
    await renderSection();
    await userEvent.type(infolder(), "/outside");
    await userEvent.click(saveButton());
    expect(screen.getByText(text)).toHaveClass("text-red-400");
    await act(async () => vi.advanceTimersByTime(SAVED_MESSAGE_MS * 3));
    expect(screen.getByText(text)).toBeVisible();
    expect(infolder()).toHaveValue("/outside");
    expect(saveButton()).toBeEnabled();
  });

  it("shows the spinner and keeps the fields editable while saving", async () => {
    const server = watchServer(makeWatchConfig());
    server.hold = true;
    await renderSection();
    await userEvent.type(infolder(), "/a");
    await userEvent.click(saveButton());
    expect(saveButton()).toBeDisabled();
    expect(saveButton().querySelector(".animate-spin")).not.toBeNull();
    expect(infolder()).toBeEnabled();
    await act(async () => server.pending.shift()!());
  });

  it("edits made while a save runs are kept, and stay unsaved, when the reply lands", async () => {
    const server = watchServer(makeWatchConfig());
    server.hold = true;
    await renderSection();
    await userEvent.type(infolder(), "/a");
    await userEvent.click(saveButton());
    await userEvent.type(infolder(), "/b");
    await userEvent.click(screen.getByLabelText("Auto-delete source"));
    await act(async () => server.pending.shift()!());
    expect(screen.getByText("Saved")).toBeVisible();
    expect(infolder()).toHaveValue("/a/b");
    expect(screen.getByLabelText("Auto-delete source")).toBeChecked();
    expect(saveButton()).toBeEnabled();
    server.hold = false;
    await userEvent.click(saveButton());
    expect(server.saves[1]).toMatchObject({ infolder: "/a/b", auto_delete_source: true });
    expect(saveButton()).toBeDisabled();
  });

  it("the 3 s timer of an earlier success does not clear a later failure", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let refuse = false;
    watchServer(makeWatchConfig(), (sent) => (refuse ? jsonReply({ detail: "Poll interval must be 1 to 300" }, 400) : jsonReply(sent)));
    await renderSection();
    await userEvent.type(infolder(), "/a");
    await userEvent.click(saveButton());
    expect(screen.getByText("Saved")).toBeVisible();
    await act(async () => vi.advanceTimersByTime(1_000));
    refuse = true;
    fireEvent.change(screen.getByLabelText("Poll Interval (seconds)"), { target: { value: "900" } });
    await userEvent.click(saveButton());
    expect(screen.getByText("Poll interval must be 1 to 300")).toBeVisible();
    await act(async () => vi.advanceTimersByTime(SAVED_MESSAGE_MS));
    expect(screen.getByText("Poll interval must be 1 to 300")).toBeVisible();
  });

  it("a 2xx reply with an empty body keeps the section and the copy that was sent", async () => {
    watchServer(makeWatchConfig(), () => new Response(null, { status: 204 }));
    await renderSection();
    await userEvent.type(infolder(), "/w/in");
    await userEvent.click(saveButton());
    expect(screen.getByRole("heading", { name: "Watch Folder" })).toBeVisible();
    expect(infolder()).toHaveValue("/w/in");
    expect(screen.getByText("Saved")).toBeVisible();
    expect(saveButton()).toBeDisabled();
  });
});
