import { describe, expect, it } from "vitest";
import type { TranscriptLine } from "../api/types";
import {
  addLine,
  assignSpeaker,
  deleteLine,
  editLine,
  nextLineKey,
  speakerCounts,
  splitLine,
  withKeys,
  withoutKeys,
  type EditorLine,
} from "./lineOps";

function keyed(...lines: TranscriptLine[]): EditorLine[] {
  return withKeys(lines);
}

function line(start: number, end: number, text: string, speaker = "SPEAKER_00", extra: Record<string, unknown> = {}) {
  return { start, end, speaker, text, ...extra };
}

describe("line keys", () => {
  it("count up and never repeat, across loads", () => {
    const first = withKeys([line(0, 1, "a"), line(1, 2, "b")]).map((l) => l._key);
    const second = withKeys([line(0, 1, "a")]).map((l) => l._key);
    const all = [...first, ...second, nextLineKey()];
    expect(new Set(all).size).toBe(all.length);
    const numbers = all.map((key) => Number(key.replace(/^seg-/, "")));
    expect(numbers).toEqual([...numbers].sort((a, b) => a - b));
    expect(all.every((key) => /^seg-\d+$/.test(key))).toBe(true);
  });

  it("leave every other field, unknown ones too, when stripped", () => {
    const lines = keyed(line(0, 1, "a", "S", { confidence: 0.9, words: [{ w: "a" }] }));
    expect(withoutKeys(lines)).toEqual([line(0, 1, "a", "S", { confidence: 0.9, words: [{ w: "a" }] })]);
  });
});

describe("the line operations", () => {
  it.each([
    ["one two three", [2, 3.5, "one two"], [3.5, 5, "three"]],
    ["one two three four", [2, 3.5, "one two"], [3.5, 5, "three four"]],
    ["one", [2, 3.5, "one"], [3.5, 5, ""]],
    ["", [2, 3.5, ""], [3.5, 5, ""]],
    ["a  b", [2, 3.5, "a "], [3.5, 5, "b"]],
  ])("split of %j at the middle", (text, [s1, e1, t1], [s2, e2, t2]) => {
    const lines = keyed(line(0, 2, "before"), line(2, 5, text, "SPEAKER_01", { confidence: 0.5 }), line(5, 6, "after"));
    const split = splitLine(lines, lines[1]._key);
    expect(withoutKeys(split)).toEqual([
      line(0, 2, "before"),
      line(s1 as number, e1 as number, t1 as string, "SPEAKER_01", { confidence: 0.5 }),
      line(s2 as number, e2 as number, t2 as string, "SPEAKER_01"),
      line(5, 6, "after"),
    ]);
    expect(split[1]._key).toBe(lines[1]._key);
    expect(new Set(split.map((l) => l._key)).size).toBe(4);
  });

  it.each([
    ["an empty list", [], [0, 5]],
    ["a last line ending at 12.3 s", [line(0, 20, "long"), line(10, 12.3, "last")], [12.3, 17.3]],
  ])("add after %s", (_what, existing, [start, end]) => {
    const lines = keyed(...existing);
    const added = addLine(lines);
    expect(added).toHaveLength(existing.length + 1);
    expect(withoutKeys(added).at(-1)).toEqual(line(start, end, "", "SPEAKER_00"));
    expect(lines.map((l) => l._key)).not.toContain(added.at(-1)!._key);
  });

  it.each([
    ["text", "changed", ["a", "changed", "c"], ["S0", "S1", "S0"]],
    ["speaker", "Alice", ["a", "b", "c"], ["S0", "Alice", "S0"]],
  ] as const)("edit of %s touches only that line", (field, value, textsAfter, speakersAfter) => {
    const lines = keyed(line(0, 1, "a", "S0"), line(1, 2, "b", "S1"), line(2, 3, "c", "S0"));
    const edited = editLine(lines, lines[1]._key, field, value);
    expect(edited.map((l) => l.text)).toEqual(textsAfter);
    expect(edited.map((l) => l.speaker)).toEqual(speakersAfter);
    expect(edited[0]).toBe(lines[0]);
  });

  it("delete removes exactly the keyed line", () => {
    const lines = keyed(line(0, 1, "same"), line(1, 2, "same"));
    expect(deleteLine(lines, lines[0]._key)).toEqual([lines[1]]);
    expect(deleteLine(deleteLine(lines, lines[0]._key), lines[1]._key)).toEqual([]);
  });

  it("assign renames exactly one label and merges counts in order of first appearance", () => {
    const lines = keyed(
      line(0, 1, "a", "SPEAKER_1"),
      line(1, 2, "b", "Alice"),
      line(2, 3, "c", "SPEAKER_10"),
      line(3, 4, "d", "SPEAKER_1"),
    );
    const renamed = assignSpeaker(lines, "SPEAKER_1", "Alice");
    expect(renamed.map((l) => l.speaker)).toEqual(["Alice", "Alice", "SPEAKER_10", "Alice"]);
    expect(speakerCounts(renamed)).toEqual([
      ["Alice", 3],
      ["SPEAKER_10", 1],
    ]);
  });
});
