import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient } from "../api/ApiClient";
import { useAppStore } from "../api/useAppStore";
import { fakeFetch, jsonReply, type FetchCall } from "../test/fakeFetch";
import { renderWithStore } from "../test/renderWithStore";
import { App } from "./App";

// The page chunks are loaded once up front, so that their first transform does not count against
// the time a test waits for a page.
beforeAll(async () => {
  await import("../transcribe/transcribePages");
  await import("../meetings/meetingsPages");
});

const FAILED = "Could not connect. Check the server URL and ensure the backend is running.";
const INFO = { gpu: { available: false }, system: { platform: "Linux" } };

/** Healthy at the given base URLs, refusing everywhere else. */
function serverAt(...healthy: string[]) {
  return fakeFetch((call: FetchCall) => {
    if (!healthy.some((base) => call.url.startsWith(base + "/api/"))) {
      return Promise.reject(new TypeError("Failed to fetch"));
    }
    return call.url.endsWith("/api/health") ? jsonReply(INFO) : jsonReply([]);
  });
}

const healthChecks = (calls: FetchCall[]) => calls.filter((c) => c.url.endsWith("/api/health"));
const field = () => screen.getByLabelText("Server URL") as HTMLInputElement;
const button = () => screen.getByRole("button", { name: /Connect/ });

beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
  apiClient.configure("");
  window.history.replaceState(null, "", "/");
});

describe("connect screen", () => {
  it("starts with http:// and sends nothing without a stored URL", async () => {
    const calls = serverAt();
    renderWithStore(<App />);
    expect(screen.getByRole("heading", { name: "Quorvel" })).toBeInTheDocument();
    expect(screen.getByText("Connect to a backend server to begin transcribing")).toBeInTheDocument();
    expect(field().value).toBe("http://");
    expect(field().placeholder).toBe("http://localhost:8765");
    expect(button()).toBeEnabled();
    await act(async () => {});
    expect(calls).toHaveLength(0);
    await userEvent.click(button());
    expect(await screen.findByRole("alert")).toHaveTextContent(FAILED);
  });

  it("is disabled with an empty field, and Enter then does nothing", async () => {
    const calls = serverAt();
    renderWithStore(<App />);
    await userEvent.clear(field());
    expect(button()).toBeDisabled();
    await userEvent.type(field(), "{Enter}");
    expect(calls).toHaveLength(0);
  });

  it.each([
    ["one trailing slash", "http://127.0.0.1:8765/", "http://127.0.0.1:8765"],
    ["two trailing slashes", "http://127.0.0.1:8765//", "http://127.0.0.1:8765/"],
  ])("stores a URL with %s less one", async (_n, typed, stored) => {
    serverAt();
    renderWithStore(<App />);
    await userEvent.clear(field());
    await userEvent.type(field(), typed);
    await userEvent.click(button());
    await screen.findByRole("alert");
    expect(useAppStore.getState().serverUrl).toBe(stored);
    expect(JSON.parse(localStorage.getItem("quorvel")!).state.serverUrl).toBe(stored);
  });

  it("shows the busy state while the attempt runs and the error after it fails", async () => {
    // A new URL brings the root's own attempt beside the screen's; both hang until refused.
    const hanging: (() => void)[] = [];
    fakeFetch(() => new Promise<Response>((_, reject) => hanging.push(() => reject(new TypeError("x")))));
    const refuse = () => hanging.splice(0).forEach((r) => r());
    renderWithStore(<App />);
    await userEvent.click(button());
    expect(button()).toHaveTextContent("Connecting...");
    expect(button()).toBeDisabled();
    await act(async () => refuse());
    expect(await screen.findByRole("alert")).toHaveTextContent(FAILED);
    expect(button()).toHaveTextContent(/^Connect$/);
    // The error stays until the next attempt starts.
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it("opens the frame on / when a stored URL answers, with one attempt", async () => {
    const calls = serverAt("http://127.0.0.1:8765");
    renderWithStore(<App />, { state: { serverUrl: "http://127.0.0.1:8765" } });
    expect(field().value).toBe("http://127.0.0.1:8765");
    expect(button()).toHaveTextContent("Connect");
    expect(await screen.findByText("Connected")).toBeInTheDocument();
    expect(await screen.findByRole("heading", { level: 1, name: "Transcribe" })).toBeInTheDocument();
    expect(healthChecks(calls)).toHaveLength(1);
  });

  it("stays on the screen without an error when the stored URL does not answer", async () => {
    const calls = serverAt();
    renderWithStore(<App />, { state: { serverUrl: "http://127.0.0.1:9" } });
    await waitFor(() => expect(calls).toHaveLength(1));
    await act(async () => {});
    expect(field().value).toBe("http://127.0.0.1:9");
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    expect(calls).toHaveLength(1);
  });

  it.each([
    ["the stored URL", "http://127.0.0.1:9", 1],
    ["a different URL", "http://127.0.0.1:10", 2],
  ])("connecting with %s (%s) starts %i attempt(s)", async (_n, typed, attempts) => {
    const calls = serverAt();
    renderWithStore(<App />, { state: { serverUrl: "http://127.0.0.1:9" } });
    await waitFor(() => expect(calls).toHaveLength(1));
    calls.length = 0;
    await userEvent.clear(field());
    await userEvent.type(field(), typed);
    await userEvent.click(button());
    await screen.findByRole("alert");
    expect(healthChecks(calls)).toHaveLength(attempts);
  });
});

describe("health watch and root together", () => {
  it("reconnects at once after the watch disconnects and shows the same route again", async () => {
    vi.useFakeTimers();
    window.history.replaceState(null, "", "/meetings/7");
    let failingChecks = 0;
    const calls = fakeFetch((call) => {
      if (call.url.endsWith("/api/health") && failingChecks > 0) {
        failingChecks -= 1;
        return Promise.reject(new TypeError("Failed to fetch"));
      }
      if (call.url.endsWith("/api/meetings/7")) {
        return jsonReply({ id: "7", title: "Meeting Detail", meeting_type: "regular", status: "draft", is_public: false });
      }
      return call.url.endsWith("/api/health") ? jsonReply(INFO) : jsonReply([]);
    });
    renderWithStore(<App />, { state: { serverUrl: "http://127.0.0.1:8765" } });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByRole("heading", { level: 1, name: "Meeting Detail" })).toBeInTheDocument();

    failingChecks = 3;
    await act(() => vi.advanceTimersByTimeAsync(45_000));
    // Three failed checks, then the root's one immediate attempt, which succeeds.
    expect(healthChecks(calls)).toHaveLength(5);
    expect(calls.filter((c) => c.url.endsWith("/api/jobs"))).toHaveLength(2);
    expect(useAppStore.getState().connected).toBe(true);
    expect(screen.getByRole("heading", { level: 1, name: "Meeting Detail" })).toBeInTheDocument();
    expect(window.location.pathname).toBe("/meetings/7");
  });
});
