import { act, render } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Job } from "../api/operations/jobs";
import { useAppStore, type BackendServer } from "../api/useAppStore";
import { fakeFetch, jsonReply, type FetchCall } from "../test/fakeFetch";
import { makeServer } from "../test/factories";
import { STATUS_POLL_MS, useServerStatusPoll } from "./useServerStatusPoll";

function Poller() {
  useServerStatusPoll();
  return null;
}

const job = (status: Job["status"]) => ({ id: status, status }) as Job;

type Host = (call: FetchCall) => Response | Promise<Response>;

/** A fake network of servers by host; an unknown host refuses the connection. */
function network(hosts: Record<string, Host>) {
  return fakeFetch((call) => {
    const host = hosts[new URL(call.url).host];
    return host ? host(call) : Promise.reject(new TypeError("Failed to fetch"));
  });
}

function healthyHost(jobs: () => Job[]): Host {
  return (call) =>
    call.url.endsWith("/api/health")
      ? jsonReply({ gpu: { available: false }, system: { platform: "Linux" } })
      : jsonReply(jobs());
}

function statusOf(id: string) {
  return useAppStore.getState().serverStatuses.find((s) => s.id === id);
}

async function start(servers: BackendServer[]) {
  useAppStore.setState({ servers });
  const view = render(<Poller />);
  await act(async () => {});
  return view;
}

const tick = () => act(async () => vi.advanceTimersByTime(STATUS_POLL_MS));

beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
  vi.useFakeTimers();
});

describe("additional server statuses", () => {
  it.each<[string, Record<string, Host>, object]>([
    [
      "healthy, with its counts",
      { "gpu2:8765": healthyHost(() => [job("queued"), job("queued"), job("processing"), job("complete")]) },
      { healthy: true, queuedJobs: 2, processingJobs: 1 },
    ],
    ["refusing connections", {}, { healthy: false, error: "Failed to fetch" }],
    [
      "answering health with an error",
      { "gpu2:8765": () => jsonReply({ detail: "Server is shutting down" }, 503) },
      { healthy: false, error: "Server is shutting down" },
    ],
    [
      "healthy but refusing its job list",
      {
        "gpu2:8765": (call) =>
          call.url.endsWith("/api/health") ? jsonReply({}) : new Response("", { status: 500 }),
      },
      { healthy: false, error: "HTTP 500" },
    ],
  ])("a server %s", async (_n, hosts, expected) => {
    network(hosts);
    await start([makeServer({ id: "a", url: "http://gpu2:8765" })]);
    expect(statusOf("a")).toMatchObject({ id: "a", ...expected });
  });

  it("asks only enabled entries, at once and every 15 s, and follows changes", async () => {
    let jobs = [job("queued")];
    const calls = network({ "gpu2:8765": healthyHost(() => jobs), "gpu3:8765": healthyHost(() => []) });
    await start([
      makeServer({ id: "a", url: "http://gpu2:8765" }),
      makeServer({ id: "b", url: "http://gpu3:8765", enabled: false }),
    ]);
    expect(calls.map((c) => c.url)).toEqual(["http://gpu2:8765/api/health", "http://gpu2:8765/api/jobs"]);
    expect(statusOf("b")).toBeUndefined();
    jobs = [job("processing"), job("processing")];
    await act(async () => vi.advanceTimersByTime(STATUS_POLL_MS - 1));
    expect(calls).toHaveLength(2);
    await act(async () => vi.advanceTimersByTime(1));
    expect(statusOf("a")).toMatchObject({ healthy: true, queuedJobs: 0, processingJobs: 2 });

    // Switching the entry off drops its status and its checks.
    await act(async () => useAppStore.getState().setServers([makeServer({ id: "a", url: "http://gpu2:8765", enabled: false })]));
    expect(statusOf("a")).toBeUndefined();
    const asked = calls.length;
    await tick();
    expect(calls).toHaveLength(asked);
  });

  it("never has two requests of one server under way, and a late answer of a removed entry is dropped", async () => {
    const waiting: (() => void)[] = [];
    const calls = network({
      "slow:8765": (call) =>
        new Promise((resolve) =>
          waiting.push(() => resolve(call.url.endsWith("/api/health") ? jsonReply({}) : jsonReply([job("queued")]))),
        ),
    });
    await start([makeServer({ id: "s", url: "http://slow:8765" })]);
    await tick();
    await tick();
    expect(calls).toHaveLength(1);
    await act(async () => waiting.shift()!());
    expect(calls).toHaveLength(2);
    await act(async () => useAppStore.getState().setServers([]));
    await act(async () => waiting.shift()!());
    expect(statusOf("s")).toBeUndefined();
  });

  it("stops when the frame goes", async () => {
    const calls = network({ "gpu2:8765": healthyHost(() => []) });
    const { unmount } = await start([makeServer({ id: "a", url: "http://gpu2:8765" })]);
    unmount();
    await tick();
    await tick();
    expect(calls).toHaveLength(2);
  });
});
