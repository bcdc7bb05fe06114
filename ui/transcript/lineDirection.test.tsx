import { render, screen } from "@testing-library/react";
import type { ReactElement } from "react";
import { describe, expect, it, vi } from "vitest";
import { ArchiveHitList } from "../archive/ArchiveHitList";
import { ArchiveTranscriptPanel } from "../archive/ArchiveTranscriptPanel";
import { LineCard, type LineActions } from "../editor/LineCard";
import { SearchHitCard } from "../search/SearchHitCard";
import { TranscriptLines } from "./TranscriptLines";

// A line that begins in a right-to-left script reads from the right wherever it is shown.
const HEBREW = "שלום לכולם, the meeting is open";
const line = { start: 1, end: 2, speaker: "SPEAKER_00", text: HEBREW };
const hit = { document_id: "d1", document_name: "Council", segment_index: 0, ...line };
const actions = Object.fromEntries(
  ["edit", "split", "remove", "seek", "openList", "closeListLater", "pick"].map((name) => [name, vi.fn()]),
) as unknown as LineActions;

describe("a right-to-left line", () => {
  it.each<[string, ReactElement, () => HTMLElement]>([
    [
      "on the results page",
      <TranscriptLines result={{ duration: 2, segments: [line], speakers: ["SPEAKER_00"] }} search="" names={{}} />,
      () => screen.getByText(HEBREW),
    ],
    ["in the archive viewer", <ArchiveTranscriptPanel lines={[line]} current={undefined} onSeek={vi.fn()} />, () => screen.getByText(HEBREW)],
    ["in a search hit", <SearchHitCard hit={hit} onOpen={vi.fn()} />, () => screen.getByText(HEBREW)],
    ["in an archive search hit", <ArchiveHitList hits={[hit]} onOpen={vi.fn()} onClear={vi.fn()} />, () => screen.getByText(HEBREW)],
    [
      "in the segment editor's text box",
      <LineCard line={{ ...line, _key: "k1" }} readOnly={false} profiles={[]} filter={null} actions={actions} />,
      () => screen.getByLabelText("Text"),
    ],
    [
      "in the segment editor's speaker box",
      <LineCard line={{ ...line, speaker: "דוד", _key: "k1" }} readOnly={false} profiles={[]} filter={null} actions={actions} />,
      () => screen.getByLabelText("Speaker"),
    ],
  ])("takes its direction from its text %s", (_where, element, find) => {
    render(element);
    const shown = find();
    expect(shown).toHaveAttribute("dir", "auto");
    // An alignment to the left would hold the text there whatever its direction.
    expect(shown.className).not.toMatch(/\btext-left\b/);
  });
});
