import type { HotkeyAction, HotkeyMap } from "../api/operations/editor";

/** The editor's bindings, tried in this order. */
export const EDITOR_HOTKEYS: Readonly<HotkeyMap> = {
  play_pause: "space",
  rewind: "f3",
  forward: "f4",
  save: "ctrl+s",
};

export interface ParsedHotkey {
  key: string;
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
}

export type HotkeyEvent = Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "shiftKey" | "altKey">;

export function parseHotkey(combination: string): ParsedHotkey {
  const pieces = combination.toLowerCase().split("+");
  const modifiers = pieces.slice(0, -1);
  return {
    key: pieces[pieces.length - 1],
    ctrl: modifiers.includes("ctrl"),
    shift: modifiers.includes("shift"),
    alt: modifiers.includes("alt"),
  };
}

function keyName(event: HotkeyEvent): string {
  return event.key === " " ? "space" : event.key.toLowerCase();
}

const LATIN_LETTER = /^[a-z]$/;

// On a non-Latin layout the letter keys report other characters; the physical key then
// stands in, so that Ctrl+S still saves. A Latin layout keeps matching by character only.
function physicalMatch(event: HotkeyEvent, key: string): boolean {
  if (!LATIN_LETTER.test(key) || LATIN_LETTER.test(keyName(event))) return false;
  return event.code === `Key${key.toUpperCase()}`;
}

export function matchHotkey(event: HotkeyEvent, hotkey: ParsedHotkey): boolean {
  const sameKey = keyName(event) === hotkey.key || physicalMatch(event, hotkey.key);
  return (
    sameKey &&
    event.ctrlKey === hotkey.ctrl &&
    event.shiftKey === hotkey.shift &&
    event.altKey === hotkey.alt
  );
}

const FIELD_TAGS = new Set(["INPUT", "TEXTAREA", "SELECT"]);

/**
 * The action a key press runs, or none. Keys typed into a field stay the field's unless
 * Ctrl is held.
 */
export function hotkeyAction(
  event: HotkeyEvent & { target: EventTarget | null },
  bindings: Readonly<HotkeyMap>,
): HotkeyAction | undefined {
  const tag = event.target instanceof Element ? event.target.tagName : "";
  if (FIELD_TAGS.has(tag) && !event.ctrlKey) return undefined;
  for (const [action, combination] of Object.entries(bindings) as [HotkeyAction, string | undefined][]) {
    if (combination !== undefined && matchHotkey(event, parseHotkey(combination))) return action;
  }
  return undefined;
}
