import { renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { apiClient } from "../api/ApiClient";
import { fakeFetch, jsonReply } from "../test/fakeFetch";
import { useWaveform } from "./useWaveform";

const BASE = "http://127.0.0.1:8765";

beforeEach(() => apiClient.configure(BASE));

describe("useWaveform", () => {
  it.each([
    ["a reply with peaks", () => jsonReply({ peaks: [[-0.5, 0.5], [-0.1, 0.2]] }), [[-0.5, 0.5], [-0.1, 0.2]], null],
    ["a reply without peaks", () => jsonReply({}), [], null],
    ["an unknown segment", () => jsonReply({ detail: "Segment not found" }, 404), [], "Segment not found"],
    ["a reply that is not JSON", () => new Response("<html>", { status: 200 }), [], "Invalid JSON response from /api/editor/waveform/s1"],
  ])("%s", async (_what, reply, peaks, error) => {
    const calls = fakeFetch(reply);
    const hook = renderHook(() => useWaveform("s1"));
    await waitFor(() => expect(hook.result.current.loading).toBe(false));
    await waitFor(() => expect(calls).toHaveLength(1));
    await waitFor(() => expect(hook.result.current.peaks).toEqual(peaks));
    expect(hook.result.current.error).toBe(error);
    expect(calls.map((call) => `${call.method} ${call.url}`)).toEqual([`GET ${BASE}/api/editor/waveform/s1`]);
  });

  it("a failure without a message says the waveform failed to load", async () => {
    fakeFetch(() => Promise.reject("offline"));
    const hook = renderHook(() => useWaveform("s1"));
    await waitFor(() => expect(hook.result.current.error).toBe("Failed to load waveform"));
    expect(hook.result.current.peaks).toEqual([]);
  });

  it("asks nothing without a segment id", async () => {
    const calls = fakeFetch(() => jsonReply({ peaks: [] }));
    renderHook(() => useWaveform(""));
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(calls).toEqual([]);
  });
});
