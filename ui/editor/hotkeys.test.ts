import { describe, expect, it } from "vitest";
import { EDITOR_HOTKEYS, hotkeyAction, matchHotkey, parseHotkey } from "./hotkeys";

interface Press {
  key: string;
  code?: string;
  ctrl?: boolean;
  shift?: boolean;
  alt?: boolean;
  meta?: boolean;
  on?: "window" | "INPUT" | "TEXTAREA" | "SELECT" | "BUTTON";
}

function press({ key, code = "", ctrl = false, shift = false, alt = false, meta = false, on = "window" }: Press) {
  const target = on === "window" ? window : document.createElement(on);
  return { key, code, ctrlKey: ctrl, shiftKey: shift, altKey: alt, metaKey: meta, target };
}

describe("the editor's bindings", () => {
  it("are tried in the table's order", () => {
    expect(Object.entries(EDITOR_HOTKEYS)).toEqual([
      ["play_pause", "space"],
      ["rewind", "f3"],
      ["forward", "f4"],
      ["save", "ctrl+s"],
    ]);
  });

  it.each<[string, Press, string | undefined]>([
    ["Space", { key: " ", code: "Space" }, "play_pause"],
    ["F3", { key: "F3" }, "rewind"],
    ["F4", { key: "F4" }, "forward"],
    ["Ctrl+S", { key: "s", code: "KeyS", ctrl: true }, "save"],
    ["Ctrl+S with Caps Lock", { key: "S", code: "KeyS", ctrl: true }, "save"],
    ["Ctrl+S with Meta held", { key: "s", code: "KeyS", ctrl: true, meta: true }, "save"],
    ["Ctrl+S on a Cyrillic layout", { key: "ы", code: "KeyS", ctrl: true }, "save"],
    ["Ctrl+O on a Latin layout whose S key reads o", { key: "o", code: "KeyS", ctrl: true }, undefined],
    ["plain S", { key: "s", code: "KeyS" }, undefined],
    ["Shift+Space", { key: " ", shift: true }, undefined],
    ["Ctrl+Space", { key: " ", ctrl: true }, undefined],
    ["Ctrl+Shift+S", { key: "S", code: "KeyS", ctrl: true, shift: true }, undefined],
    ["Alt+F3", { key: "F3", alt: true }, undefined],
    ["Space in a text area", { key: " ", on: "TEXTAREA" }, undefined],
    ["Space in an input", { key: " ", on: "INPUT" }, undefined],
    ["F3 in a select", { key: "F3", on: "SELECT" }, undefined],
    ["F4 in an input", { key: "F4", on: "INPUT" }, undefined],
    ["Ctrl+S in a text area", { key: "s", code: "KeyS", ctrl: true, on: "TEXTAREA" }, "save"],
    ["Space on a button", { key: " ", on: "BUTTON" }, "play_pause"],
  ])("%s → %s", (_what, event, action) => {
    expect(hotkeyAction(press(event), EDITOR_HOTKEYS)).toBe(action);
  });
});

describe("parseHotkey", () => {
  it.each([
    ["ctrl+s", { key: "s", ctrl: true, shift: false, alt: false }],
    ["Shift+Alt+F3", { key: "f3", ctrl: false, shift: true, alt: true }],
    ["alt+ctrl+shift+space", { key: "space", ctrl: true, shift: true, alt: true }],
    ["meta+s", { key: "s", ctrl: false, shift: false, alt: false }],
    ["F4", { key: "f4", ctrl: false, shift: false, alt: false }],
  ])("%s", (text, parsed) => {
    expect(parseHotkey(text)).toEqual(parsed);
  });

  it("the first matching binding wins", () => {
    const bindings = { rewind: "f3", forward: "F3" };
    expect(hotkeyAction(press({ key: "F3" }), bindings)).toBe("rewind");
  });

  it("a parsed combination matches exactly its own modifiers", () => {
    const hotkey = parseHotkey("shift+f3");
    expect(matchHotkey(press({ key: "F3", shift: true }), hotkey)).toBe(true);
    expect(matchHotkey(press({ key: "F3" }), hotkey)).toBe(false);
    expect(matchHotkey(press({ key: "F3", shift: true, ctrl: true }), hotkey)).toBe(false);
  });
});
