import { act, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient } from "../api/ApiClient";
import { useAppStore } from "../api/useAppStore";
import { renderWithStore } from "../test/renderWithStore";
import { installFakeSocket, type FakeSocket } from "../test/fakeSocket";
import { makeJob, makeResult } from "../test/factories";
import { PageRoutes } from "../test/PageRoutes";

const BASE = "http://127.0.0.1:8765";
let sockets: FakeSocket[];

function renderPage(jobs = [makeJob({ id: "a", status: "processing" }), makeJob({ id: "b", status: "processing" })]) {
  return renderWithStore(<PageRoutes />, { route: "/", state: { connected: true, jobs } });
}

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
  apiClient.configure(BASE);
  sockets = installFakeSocket();
});

describe("following a job's progress", () => {
  it("follows only the first processing job and shows its messages at once", async () => {
    renderPage([makeJob({ id: "q", status: "queued" }), makeJob({ id: "a", status: "processing" }), makeJob({ id: "b", status: "processing", progress: 0.3 })]);
    expect(sockets.map((s) => s.url)).toEqual(["ws://127.0.0.1:8765/api/jobs/a/progress"]);
    act(() => sockets[0].push({ progress: 0.42, message: "Transcribing chunk 3" }));
    const [, first, second] = screen.getAllByTestId("job-row");
    expect(within(first).getByText("Transcribing chunk 3")).toBeVisible();
    expect(within(first).getByText("42%")).toBeVisible();
    expect(within(second).getByText("Processing...")).toBeVisible();
    expect(within(second).getByText("30%")).toBeVisible();
  });

  it("opens nothing while the client has no server", () => {
    apiClient.configure("");
    renderPage();
    expect(sockets).toHaveLength(0);
  });

  it.each([
    ["finished", 1, 1],
    ["finished past one", 1.5, 1],
    ["failed", -1, 0],
  ])("a %s message refreshes the list half a second later and loads the result only on success", async (_, progress, loads) => {
    vi.useFakeTimers();
    const list = vi.spyOn(apiClient, "listJobs").mockResolvedValue([makeJob({ id: "a", status: progress > 0 ? "complete" : "failed" })]);
    const load = vi.spyOn(apiClient, "getJobResult").mockResolvedValue(makeResult());
    renderPage();
    act(() => sockets[0].push({ progress, message: "done" }));
    await advance(499);
    expect(list).not.toHaveBeenCalled();
    expect(load).not.toHaveBeenCalled();
    await advance(1);
    expect(list).toHaveBeenCalledTimes(1);
    expect(load.mock.calls).toEqual(loads ? [["a"]] : []);
    if (loads) expect(useAppStore.getState().results.a).toEqual(makeResult());
    // The socket stays open on a final message; the followed job changing closes it.
    expect(sockets[0].isOpen).toBe(false);
  });

  it("keeps its final timer when the page is left", async () => {
    vi.useFakeTimers();
    const list = vi.spyOn(apiClient, "listJobs").mockResolvedValue([]);
    const load = vi.spyOn(apiClient, "getJobResult").mockResolvedValue(makeResult());
    const { unmount } = renderPage();
    act(() => sockets[0].push({ progress: 1 }));
    unmount();
    expect(sockets[0].isOpen).toBe(false);
    await advance(500);
    expect(list).toHaveBeenCalledTimes(1);
    expect(load).toHaveBeenCalledWith("a");
  });

  it("moves to the next processing job when the list shows the first one finished", async () => {
    renderPage();
    expect(sockets).toHaveLength(1);
    act(() => sockets[0].push({ progress: 0.5, message: "half" }));
    expect(sockets[0].isOpen).toBe(true);
    act(() =>
      useAppStore.setState({ jobs: [makeJob({ id: "a", status: "complete" }), makeJob({ id: "b", status: "processing" })] }),
    );
    expect(sockets[0].isOpen).toBe(false);
    expect(sockets.map((s) => s.url.split("/").at(-2))).toEqual(["a", "b"]);
    expect(sockets[1].isOpen).toBe(true);
  });

  it("ignores messages without progress and text that is not JSON", () => {
    renderPage();
    act(() => {
      sockets[0].push({ message: "no progress here" });
      sockets[0].onmessage?.({ data: "not json" });
    });
    expect(screen.queryByText("no progress here")).toBeNull();
    expect(screen.getAllByText("Processing...")).toHaveLength(2);
  });
});

describe("the progress a running job's row shows", () => {
  type Step = ["socket" | "list", number, string];
  it.each<[string, Step[]]>([
    ["an older value from the list after the socket's", [["socket", 0.52, "52%"], ["list", 0.48, "52%"], ["socket", 0.6, "60%"]]],
    ["a list value ahead of the socket's", [["list", 0.3, "30%"], ["socket", 0.25, "30%"], ["socket", 0.31, "31%"]]],
    ["a list without progress", [["socket", 0.4, "40%"], ["list", Number.NaN, "40%"]]],
  ])("never moves back: %s", async (_name, steps) => {
    let listed: number | undefined;
    vi.spyOn(apiClient, "listJobs").mockImplementation(async () => [
      makeJob({ id: "a", status: "processing", progress: listed }),
    ]);
    renderPage([makeJob({ id: "a", status: "processing", progress: 0 })]);
    for (const [source, value, shown] of steps) {
      if (source === "socket") {
        act(() => sockets[0].push({ progress: value }));
      } else {
        listed = Number.isNaN(value) ? undefined : value;
        await act(() => useAppStore.getState().refreshJobs());
      }
      expect(within(screen.getByTestId("job-row")).getByRole("progressbar")).toHaveAttribute("aria-valuenow", shown.replace("%", ""));
      expect(within(screen.getByTestId("job-row")).getByText(shown)).toBeVisible();
    }
  });

  it("starts again from the job's own progress when the job runs anew", async () => {
    renderPage([makeJob({ id: "a", status: "processing", progress: 0.8 })]);
    act(() => useAppStore.getState().updateJob("a", { status: "queued", progress: 0 }));
    act(() => useAppStore.getState().updateJob("a", { status: "processing", progress: 0.1 }));
    expect(within(screen.getByTestId("job-row")).getByText("10%")).toBeVisible();
  });
});

