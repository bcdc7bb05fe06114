import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  formatDuration,
  formatFileSize,
  formatMinutesSeconds,
  formatRelativeTime,
  formatTimestamp,
  speakerColor,
} from "./formats";

describe("formatDuration", () => {
  it.each([
    [0, "0:00"], [5, "0:05"], [59.999, "0:59"], [61.5, "1:01"], [600, "10:00"],
    [3599.999, "59:59"], [3600, "1:00:00"], [3661, "1:01:01"], [36061.9, "10:01:01"],
    [360000, "100:00:00"],
  ])("%s s gives %s", (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});

describe("formatTimestamp", () => {
  it.each([
    [0, "00:00:00.000"], [0.1, "00:00:00.100"], [1.001, "00:00:01.000"],
    [2.9996, "00:00:02.999"], [3599.999, "00:59:59.998"], [3725.5, "01:02:05.500"],
    [36000, "10:00:00.000"], [360000, "100:00:00.000"],
  ])("%s s gives %s", (seconds, text) => {
    expect(formatTimestamp(seconds)).toBe(text);
  });
});

describe("formatFileSize", () => {
  it.each([
    [0, "0 B"], [1023, "1023 B"], [1024, "1.0 KB"], [1280, "1.3 KB"], [1536, "1.5 KB"],
    [1_048_575, "1024.0 KB"], [1_048_576, "1.0 MB"], [5_452_595, "5.2 MB"],
    [1_073_741_823, "1024.0 MB"], [1_073_741_824, "1.00 GB"], [1_207_959_552, "1.13 GB"],
    [5 * 1024 ** 3, "5.00 GB"], [1024 ** 4, "1024.00 GB"],
  ])("%s bytes give %s", (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});

describe("formatMinutesSeconds", () => {
  it.each([
    [0, "0:00"], [59.9, "0:59"], [125, "2:05"], [3600, "60:00"], [3725, "62:05"],
  ])("%s s gives %s", (seconds, text) => {
    expect(formatMinutesSeconds(seconds)).toBe(text);
  });

  it.each([0, 5, 59.9, 61.5, 3599.999])("agrees with formatDuration below one hour (%s s)", (s) => {
    expect(formatMinutesSeconds(s)).toBe(formatDuration(s));
  });
});

describe("formatRelativeTime", () => {
  const NOW = new Date("2025-03-20T12:00:00Z");
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
  });
  afterEach(() => vi.useRealTimers());

  const ago = (seconds: number) => new Date(NOW.getTime() - seconds * 1000).toISOString();

  it.each([
    ["one hour ahead", ago(-3600), "just now"],
    ["59.9 s ago", ago(59.9), "just now"],
    ["exactly 60 s ago", ago(60), "1m ago"],
    ["59 min 59 s ago", ago(3599), "59m ago"],
    ["exactly one hour ago", ago(3600), "1h ago"],
    ["23 h 59 min ago", ago(86340), "23h ago"],
    ["one day ago", ago(86400), "1d ago"],
    ["6 d 23 h ago", ago(604800 - 3600), "6d ago"],
  ])("%s gives %s", (_name, date, text) => {
    expect(formatRelativeTime(date)).toBe(text);
  });

  it.each([
    ["exactly 7 days ago", ago(604800), /^3\/13\/2025$/],
    ["a date alone", "2025-01-15", /^1\/15\/2025$/],
  ])("%s gives the date without a time", (_name, date, shape) => {
    // The test runs in the en-US locale and the UTC zone, where the short date is m/d/yyyy.
    const text = formatRelativeTime(date);
    if (Intl.DateTimeFormat().resolvedOptions().locale === "en-US") expect(text).toMatch(shape);
    expect(text).not.toMatch(/ago|:/);
    expect(text).toContain("2025");
  });

  it("reads a date-time without an offset as local time", () => {
    const local = new Date(NOW.getTime() - 5 * 60_000);
    const pad = (n: number) => String(n).padStart(2, "0");
    const text =
      `${local.getFullYear()}-${pad(local.getMonth() + 1)}-${pad(local.getDate())}` +
      `T${pad(local.getHours())}:${pad(local.getMinutes())}:${pad(local.getSeconds())}`;
    expect(formatRelativeTime(text)).toBe("5m ago");
  });
});

describe("speakerColor", () => {
  const NINE = ["S0", "S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9"];
  it.each([
    ["the first label", "S0", NINE, "bg-blue-500/20 text-blue-300 border-blue-500/30"],
    ["the second label", "S1", NINE, "bg-emerald-500/20 text-emerald-300 border-emerald-500/30"],
    ["the eighth label", "S7", NINE, "bg-pink-500/20 text-pink-300 border-pink-500/30"],
    ["the ninth label", "S8", NINE, "bg-blue-500/20 text-blue-300 border-blue-500/30"],
    ["the tenth label", "S9", NINE, "bg-emerald-500/20 text-emerald-300 border-emerald-500/30"],
    ["a missing label", "X", NINE, "bg-blue-500/20 text-blue-300 border-blue-500/30"],
    ["a label listed twice", "B", ["A", "C", "B", "D", "B"], "bg-amber-500/20 text-amber-300 border-amber-500/30"],
    ["a label differing in case", "s1", NINE, "bg-blue-500/20 text-blue-300 border-blue-500/30"],
  ])("%s", (_name, label, labels, classes) => {
    expect(speakerColor(label, labels)).toBe(classes);
  });
});
