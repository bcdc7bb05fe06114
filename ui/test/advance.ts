import { act } from "@testing-library/react";
import { vi } from "vitest";

/** Lets replies and the redraws they cause happen, moving the fake clock by `ms`. */
export async function advance(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
  for (let turn = 0; turn < 5; turn++) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
  }
}
