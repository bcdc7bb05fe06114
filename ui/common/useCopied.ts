// "Copied" for two seconds after a clipboard write that succeeded.

import { useEffect, useRef, useState } from "react";

export const COPIED_MS = 2_000;

export function useCopied(): { copied: boolean; copy: (text: string) => Promise<void> } {
  const [copied, setCopied] = useState(false);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);

  useEffect(() => () => timers.current.forEach(clearTimeout), []);

  async function copy(text: string) {
    try {
      await navigator.clipboard.writeText(text);
    } catch (error) {
      console.warn("Copy failed:", error);
      return;
    }
    setCopied(true);
    // Each click starts its own timer; the first to fire ends the state.
    timers.current.push(setTimeout(() => setCopied(false), COPIED_MS));
  }

  return { copied, copy };
}
