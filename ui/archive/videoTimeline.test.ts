import { describe, expect, it } from "vitest";
import { currentLine, meetingTime, placeTime } from "./videoTimeline";
import { makeLineBetween, makeVideoPart } from "../test/factories";

// Three parts: 0-600, 600-1500, a gap, then 1600-2000 of meeting time.
const PARTS = [makeVideoPart("a", 0, 600), makeVideoPart("b", 600, 900), makeVideoPart("c", 1600, 400)];

describe("placeTime", () => {
  it.each([
    ["the start", 0, 0, 0],
    ["inside part 1", 42.5, 0, 42.5],
    ["the first instant of part 2", 600, 1, 0],
    ["inside part 2", 725, 1, 125],
    ["the last moment of part 2", 1499.9, 1, 899.9],
    ["a gap between parts", 1550, 2, 0],
    ["inside part 3", 1700, 2, 100],
    ["past the end", 5000, 2, 400],
  ])("places %s (%s s) in part %s at %s s", (_name, time, part, position) => {
    // The selected part has no say once parts carry offsets.
    for (const selected of [0, 1, 2]) {
      const placed = placeTime(PARTS, time, selected);
      expect(placed.part).toBe(part);
      expect(placed.position).toBeCloseTo(position, 6);
    }
  });

  it.each([
    ["offsets without durations", [makeVideoPart("a", 0), makeVideoPart("b", 600)], 700, { part: 1, position: 100 }],
    ["a first part that starts late", [makeVideoPart("a", 30, 60), makeVideoPart("b", 90, 60)], 10, { part: 0, position: 0 }],
    ["one part", [makeVideoPart("a", 0, 100)], 50, { part: 0, position: 50 }],
  ])("handles %s", (_name, parts, time, placed) => {
    expect(placeTime(parts, time, 0)).toEqual(placed);
  });

  it.each([
    ["no part carries an offset", [makeVideoPart("a"), makeVideoPart("b")], 1],
    ["one part lacks its offset", [makeVideoPart("a", 0, 10), makeVideoPart("b")], 0],
  ])("applies the time to the selected part when %s", (_name, parts, selected) => {
    expect(placeTime(parts, 725, selected)).toEqual({ part: selected, position: 725 });
  });
});

describe("meetingTime", () => {
  it.each([
    ["part 1", PARTS, 0, 12, 12],
    ["part 2", PARTS, 1, 12, 612],
    ["part 3", PARTS, 2, 0.5, 1600.5],
    ["parts without offsets", [makeVideoPart("a"), makeVideoPart("b")], 1, 12, 12],
    ["no parts", [], 0, 7, 7],
  ])("maps a position in %s to meeting time", (_name, parts, selected, position, time) => {
    expect(meetingTime(parts, selected, position)).toBe(time);
  });

  it.each([0, 42.5, 600, 725, 1700])("round-trips %s s through placeTime", (time) => {
    const { part, position } = placeTime(PARTS, time, 0);
    expect(meetingTime(PARTS, part, position)).toBeCloseTo(time, 6);
  });
});

describe("currentLine", () => {
  const lines = [
    makeLineBetween(0, 5, "A", "first"),
    makeLineBetween(5, 10, "B", "second"),
    makeLineBetween(8, 12, "C", "overlapping"),
    makeLineBetween(20, 25, "D", "after a pause"),
  ];

  it.each([
    [0, "first"],
    [4.99, "first"],
    // A line that ends at the time is no longer current.
    [5, "second"],
    // Where lines overlap, the earlier one in the list wins.
    [9, "second"],
    [10, "overlapping"],
    [15, undefined],
    [25, undefined],
  ])("at %s s the current line is %s", (time, text) => {
    expect(currentLine(lines, time)?.text).toBe(text);
  });
});
