import { useEffect, useRef } from "react";
import type { HotkeyAction, HotkeyMap } from "../api/operations/editor";
import { hotkeyAction } from "./hotkeys";

export type HotkeyHandlers = Partial<Record<HotkeyAction, () => void>>;

/** Runs the first matching binding of each key press in the window while enabled. */
export function useHotkeys(
  bindings: Readonly<HotkeyMap>,
  handlers: HotkeyHandlers,
  enabled = true,
): void {
  // The listener stays put; it reads the handlers of the latest redraw.
  const latest = useRef({ bindings, handlers });
  latest.current = { bindings, handlers };

  useEffect(() => {
    if (!enabled) return;
    const onKeyDown = (event: KeyboardEvent) => {
      const action = hotkeyAction(event, latest.current.bindings);
      if (action === undefined) return;
      event.preventDefault();
      latest.current.handlers[action]?.();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [enabled]);
}
