import { renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { EDITOR_HOTKEYS } from "./hotkeys";
import { useHotkeys, type HotkeyHandlers } from "./useHotkeys";

function keyDown(target: EventTarget, init: KeyboardEventInit) {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}

describe("useHotkeys", () => {
  it.each([
    ["Ctrl+S in a text area", "TEXTAREA", { key: "s", code: "KeyS", ctrlKey: true }, "save", true],
    ["Space in a text area", "TEXTAREA", { key: " ", code: "Space" }, undefined, false],
    ["Space on the page", "DIV", { key: " ", code: "Space" }, "play_pause", true],
    ["F4 in an input", "INPUT", { key: "F4" }, undefined, false],
    ["an unbound key", "DIV", { key: "x" }, undefined, false],
  ])("%s", (_what, tag, init, action, prevented) => {
    const handlers = { play_pause: vi.fn(), rewind: vi.fn(), forward: vi.fn(), save: vi.fn() };
    renderHook(() => useHotkeys(EDITOR_HOTKEYS, handlers));
    const target = document.body.appendChild(document.createElement(tag));
    const event = keyDown(target, init);
    for (const [name, handler] of Object.entries(handlers)) {
      expect(handler).toHaveBeenCalledTimes(name === action ? 1 : 0);
    }
    expect(event.defaultPrevented).toBe(prevented);
    target.remove();
  });

  it("calls the handlers of the latest redraw and stops listening when switched off", () => {
    const first = vi.fn();
    const second = vi.fn();
    const hook = renderHook(({ handlers, on }: { handlers: HotkeyHandlers; on: boolean }) => useHotkeys(EDITOR_HOTKEYS, handlers, on), {
      initialProps: { handlers: { rewind: first }, on: true },
    });
    hook.rerender({ handlers: { rewind: second }, on: true });
    keyDown(window, { key: "F3" });
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([0, 1]);
    hook.rerender({ handlers: { rewind: second }, on: false });
    const event = keyDown(window, { key: "F3" });
    expect(second).toHaveBeenCalledTimes(1);
    expect(event.defaultPrevented).toBe(false);
  });

  it("suppresses the default of a bound key even without a handler", () => {
    renderHook(() => useHotkeys(EDITOR_HOTKEYS, {}));
    expect(keyDown(window, { key: "F4" }).defaultPrevented).toBe(true);
  });
});
