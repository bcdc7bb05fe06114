import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { clampSpeed, PLAYBACK_SPEEDS, usePlaybackSpeed } from "./usePlaybackSpeed";

function withMedia() {
  const media = { current: document.createElement("video") };
  return { media, hook: renderHook(() => usePlaybackSpeed(media)) };
}

describe("playback speed", () => {
  it("lists eight ascending speeds", () => {
    expect(PLAYBACK_SPEEDS).toEqual([0.5, 0.75, 1, 1.25, 1.5, 2, 2.5, 3]);
  });

  it.each([
    [4, 3],
    [0.1, 0.5],
    [1.1, 1.1],
    [3, 3],
    [0.5, 0.5],
  ])("applySpeed(%s) gives %s, on the element too", (asked, given) => {
    const { media, hook } = withMedia();
    act(() => hook.result.current.applySpeed(asked));
    expect(hook.result.current.speed).toBe(given);
    expect(media.current.playbackRate).toBe(given);
    expect(clampSpeed(asked)).toBe(given);
  });

  it.each<[number, "speedUp" | "speedDown", number]>([
    [1, "speedUp", 1.25],
    [2.5, "speedUp", 3],
    [3, "speedUp", 3],
    [1, "speedDown", 0.75],
    [0.75, "speedDown", 0.5],
    [0.5, "speedDown", 0.5],
  ])("from %s, %s gives %s", (from, step, to) => {
    const { hook } = withMedia();
    act(() => hook.result.current.applySpeed(from));
    act(() => hook.result.current[step]());
    expect(hook.result.current.speed).toBe(to);
  });

  it("keeps the speed without an element and writes it once one exists and the speed changes", () => {
    const media: { current: HTMLVideoElement | null } = { current: null };
    const hook = renderHook(() => usePlaybackSpeed(media));
    act(() => hook.result.current.applySpeed(2));
    expect(hook.result.current.speed).toBe(2);
    media.current = document.createElement("video");
    act(() => hook.result.current.applySpeed(2.5));
    expect(media.current.playbackRate).toBe(2.5);
    act(() => hook.result.current.resetSpeed());
    expect(media.current.playbackRate).toBe(1);
  });
});
