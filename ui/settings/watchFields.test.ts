import { describe, expect, it } from "vitest";
import type { WatchConfig } from "../api/operations/watch";
import { makeWatchConfig } from "../test/factories";
import { afterSave, isDirty, parseOverlap, parsePollInterval } from "./watchFields";

describe("number fields", () => {
  it.each([
    ["10", 10], ["2.7", 2], ["12.9", 12], ["", 5], ["0", 5], ["abc", 5], ["300", 300], ["301", 301], ["-4", -4],
  ])("poll interval %j stores %d", (text, value) => {
    expect(parsePollInterval(text)).toBe(value);
  });

  it.each([
    ["0.5", 0.5], ["0", 0], ["", 2], ["x", 2], ["30", 30], ["12.25", 12.25], ["31", 31], ["-1", -1],
  ])("overlap %j stores %d", (text, value) => {
    expect(parseOverlap(text)).toBe(value);
  });
});

describe("dirty rule", () => {
  const saved = makeWatchConfig({ extra: { kept: 1 } });
  const edit = (config: WatchConfig, key: string, value: unknown) => ({ ...config, [key]: value });

  it.each([
    ["no edit", (c: WatchConfig) => c, false],
    ["a change", (c: WatchConfig) => edit(c, "default_diarize", false), true],
    ["a change and back", (c: WatchConfig) => edit(edit(c, "default_diarize", false), "default_diarize", true), false],
    ["a list changed and back", (c: WatchConfig) => edit(edit(c, "default_output_formats", ["json"]), "default_output_formats", ["json", "txt"]), false],
    ["a list in another order", (c: WatchConfig) => edit(c, "default_output_formats", ["txt", "json"]), true],
  ])("%s: dirty %s", (_n, change, dirty) => {
    expect(isDirty(change(saved), saved)).toBe(dirty);
  });

  it("a key absent from the saved copy is dirty once a field sets it, even to the value it would have", () => {
    const { preserve_video: _gone, ...lacking } = makeWatchConfig();
    const base = lacking as WatchConfig;
    expect(isDirty({ ...base, preserve_video: false }, base)).toBe(true);
  });
});

describe("after a save", () => {
  it.each([
    ["no edits while saving: the reply whole", {}, {}, {}],
    ["an edit while saving is kept over the reply", {}, { infolder: "/w/typed-later" }, { infolder: "/w/typed-later" }],
    ["the server's own change to an unedited key wins", { poll_interval: 30 }, {}, { poll_interval: 30 }],
    ["an edit while saving beats the server's change of that key", { poll_interval: 30 }, { poll_interval: 7 }, { poll_interval: 7 }],
  ])("%s", (_n, server, duringSave, expected) => {
    const sent = makeWatchConfig({ enabled: true });
    const reply = { ...sent, ...server };
    const working = { ...sent, ...duringSave };
    expect(afterSave(reply, sent, working)).toEqual({ ...reply, ...expected });
  });
});
