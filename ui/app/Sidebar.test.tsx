import { act, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useLocation } from "react-router";
import { apiClient } from "../api/ApiClient";
import { useAppStore } from "../api/useAppStore";
import type { ServerInfo } from "../api/operations/jobs";
import { fakeFetch, jsonReply } from "../test/fakeFetch";
import { renderWithStore } from "../test/renderWithStore";
import { Sidebar } from "./Sidebar";

const URL_ = "http://127.0.0.1:8765";
const INFO: ServerInfo = { gpu: { available: true, device_name: "RTX 4090" }, system: { platform: "Linux" } };

function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

function renderSidebar(path = "/", serverInfo: ServerInfo | null = INFO) {
  apiClient.configure(URL_);
  return renderWithStore(
    <>
      <Sidebar />
      <Where />
    </>,
    { route: path, state: { connected: true, serverUrl: URL_, serverInfo } },
  );
}

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
});

describe("navigation", () => {
  it.each([
    ["/", "Transcribe"],
    ["/editorial/5/segment/2", "Editorial"],
    ["/results", "Results"],
    ["/results/42", "Results"],
    ["/meetings/7/roll-call", "Meetings"],
    ["/settings", "Settings"],
    ["/nowhere", null],
  ])("on %s the active entry is %s", (path, active) => {
    renderSidebar(path);
    const current = screen.queryAllByRole("button").filter((b) => b.getAttribute("aria-current"));
    expect(current.map((b) => b.textContent)).toEqual(active === null ? [] : [active]);
    if (active !== null) expect(current[0]).toHaveClass("bg-primary-600/20", "text-primary-400");
  });

  it("lists the eight entries in order and navigates with each", () => {
    renderSidebar("/");
    const buttons = screen.getAllByRole("button");
    expect(buttons.map((b) => b.textContent)).toEqual([
      "Transcribe", "Editorial", "Search", "Meetings", "Archive", "Results", "Speakers", "Settings",
    ]);
    const paths = buttons.map((b) => {
      act(() => b.click());
      return screen.getByTestId("where").textContent;
    });
    expect(paths).toEqual(["/", "/editorial", "/search", "/meetings", "/archive", "/results", "/speakers", "/settings"]);
  });
});

describe("foot", () => {
  it.each<[string, ServerInfo | null, string[]]>([
    ["a GPU and a platform", INFO, ["Connected", "RTX 4090", "Linux"]],
    ["no usable GPU", { gpu: { available: false }, system: { platform: "Windows" } }, ["Connected", "Windows"]],
    ["no gpu part", { system: { platform: "Darwin" } } as ServerInfo, ["Connected", "Darwin"]],
    ["no system part", { gpu: { available: true, device_name: "A100" } } as ServerInfo, ["Connected", "A100"]],
  ])("with %s shows %j", (_n, info, lines) => {
    const { container } = renderSidebar("/", info);
    const foot = container.querySelector("aside > div:last-child")!;
    expect([...foot.children].map((line) => line.textContent)).toEqual(lines);
  });
});

describe("health watch", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it("disconnects 45 s after start against a server that refuses connections", async () => {
    const calls = fakeFetch(() => Promise.reject(new TypeError("Failed to fetch")));
    renderSidebar();
    await advance(14_999);
    expect(calls).toHaveLength(0);
    await advance(30_000);
    expect(calls).toHaveLength(2);
    expect(useAppStore.getState().connected).toBe(true);
    await advance(1);
    expect(calls).toHaveLength(3);
    expect(useAppStore.getState()).toMatchObject({ connected: false, serverInfo: null, serverUrl: URL_ });
  });

  it("disconnects 75 s after start against a server that never answers", async () => {
    fakeFetch((call) => new Promise<Response>((_, reject) => {
      call.signal?.addEventListener("abort", () => reject(call.signal?.reason));
    }));
    renderSidebar();
    await advance(74_999);
    expect(useAppStore.getState().connected).toBe(true);
    await advance(1);
    expect(useAppStore.getState().connected).toBe(false);
  });

  it("a successful check resets the count", async () => {
    let up = false;
    fakeFetch(() => (up ? jsonReply(INFO) : Promise.reject(new TypeError("down"))));
    renderSidebar();
    await advance(30_000);
    up = true;
    await advance(15_000);
    up = false;
    await advance(30_000);
    expect(useAppStore.getState().connected).toBe(true);
    await advance(15_000);
    expect(useAppStore.getState().connected).toBe(false);
  });

  it("keeps the count when the URL changes and restarts its timer", async () => {
    const calls = fakeFetch(() => Promise.reject(new TypeError("down")));
    renderSidebar();
    await advance(30_000);
    await advance(10_000);
    act(() => useAppStore.getState().setServer("http://127.0.0.1:8766"));
    await advance(14_999);
    expect(calls).toHaveLength(2);
    expect(useAppStore.getState().connected).toBe(true);
    await advance(1);
    expect(useAppStore.getState().connected).toBe(false);
  });

  it("does not run without a configured client", async () => {
    const calls = fakeFetch(() => jsonReply(INFO));
    renderSidebar();
    act(() => apiClient.configure(""));
    act(() => useAppStore.setState({ serverUrl: "" }));
    await advance(60_000);
    expect(calls).toHaveLength(0);
  });

  it("checks still under way when the sidebar goes away change nothing later", async () => {
    const pending: (() => void)[] = [];
    fakeFetch(() => new Promise<Response>((_, reject) => pending.push(() => reject(new TypeError("x")))));
    const { unmount } = renderSidebar();
    await advance(45_000);
    expect(pending).toHaveLength(3);
    unmount();
    await act(async () => pending.forEach((fail) => fail()));
    expect(useAppStore.getState().connected).toBe(true);
  });
});
