import { act, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient } from "../api/ApiClient";
import type { SpeakerProfile } from "../api/operations/speakers";
import { useAppStore } from "../api/useAppStore";
import { makeLineBetween, makeProfile, makeSegmentInReview } from "../test/factories";
import { fakeEditorServer } from "../test/fakeEditorServer";
import { advance } from "../test/advance";
import { openEditor } from "../test/EditorRoutes";
import { BASE } from "../test/fakeFetch";
import { ROW_HEIGHT } from "../test/layout";

function setup(profiles: SpeakerProfile[], lines = [makeLineBetween(2, 5, "SPEAKER_00", "one two three"), makeLineBetween(5, 9, "SPEAKER_01", "four")]) {
  fakeEditorServer({ segments: [makeSegmentInReview({ transcript_segments: lines })], profiles });
  return openEditor();
}

function cards() {
  return screen.queryAllByTestId("line-card");
}

function cardText(card: HTMLElement) {
  const speaker = (within(card).getByRole("textbox", { name: "Speaker" }) as HTMLInputElement).value;
  const text = (within(card).getByRole("textbox", { name: "Text" }) as HTMLTextAreaElement).value;
  const times = within(card)
    .getAllByRole("button")
    .filter((button) => /^\d+:\d\d$/.test(button.textContent ?? ""))
    .map((button) => button.textContent);
  return `${speaker} ${times.join("-")} ${text}`;
}

/** The entries of the open profile list, none while it is closed. */
function options() {
  const list = screen.queryByRole("listbox");
  return list ? within(list).queryAllByRole("option").map((option) => option.textContent) : [];
}

beforeEach(() => {
  vi.useFakeTimers();
  useAppStore.setState(useAppStore.getInitialState(), true);
  apiClient.configure(BASE);
});

afterEach(() => {
  vi.useRealTimers();
});

describe("line operations in the transcript panel", () => {
  it("split, delete and add change the cards and the header count", async () => {
    await setup([]);
    expect(screen.getByText("Transcript (2 segments)")).toBeVisible();
    fireEvent.click(within(cards()[0]).getByTitle("Split segment"));
    expect(cards().map(cardText)).toEqual([
      "SPEAKER_00 0:02-0:03 one two",
      "SPEAKER_00 0:03-0:05 three",
      "SPEAKER_01 0:05-0:09 four",
    ]);
    fireEvent.click(within(cards()[1]).getByTitle("Delete segment"));
    fireEvent.click(screen.getByRole("button", { name: "Add Segment" }));
    expect(cards().map(cardText)).toEqual([
      "SPEAKER_00 0:02-0:03 one two",
      "SPEAKER_01 0:05-0:09 four",
      "SPEAKER_00 0:09-0:14 ",
    ]);
    expect(screen.getByText("Transcript (3 segments)")).toBeVisible();
    expect(screen.getByText("Unsaved changes")).toBeVisible();
  });

  it("the age of the last save counts from the save and restarts with Ctrl+S", async () => {
    await setup([]);
    fireEvent.keyDown(window, { key: "s", code: "KeyS", ctrlKey: true });
    await advance();
    expect(screen.getByText("Saved 0s ago")).toBeVisible();
    await advance(4_000);
    fireEvent.change(screen.getAllByRole("textbox", { name: "Text" })[0], { target: { value: "typed" } });
    expect(screen.getByText("Saved 4s ago")).toBeVisible();
    fireEvent.keyDown(window, { key: "s", code: "KeyS", ctrlKey: true });
    await advance();
    expect(screen.getByText("Saved 0s ago")).toBeVisible();
  });
});

describe("speaker autocomplete", () => {
  const nine = Array.from({ length: 9 }, (_, i) => makeProfile({ id: `p${i}`, name: `Member ${i}`, sample_count: i }));

  it.each([
    ["focus on a label no profile contains", [makeProfile({ id: "a", name: "Alice", sample_count: 3 })], null, ["No matching profiles"]],
    ["focus on an emptied input", nine, "", nine.slice(0, 8).map((p) => `${p.name} (${p.sample_count} samples)`)],
    ["typing part of a name, any case", [makeProfile({ id: "a", name: "Alice", sample_count: 4 }), makeProfile({ id: "b", name: "Malik", sample_count: 1 })], "LI", ["Alice (4 samples)", "Malik (1 samples)"]],
    ["typing with no profiles at all", [], "x", []],
  ])("%s", async (_what, profiles, typed, shown) => {
    await setup(profiles);
    const input = within(cards()[0]).getByRole("textbox", { name: "Speaker" });
    fireEvent.focus(input);
    if (typed !== null) fireEvent.change(input, { target: { value: typed } });
    expect(screen.queryByText("No matching profiles") ? ["No matching profiles"] : options()).toEqual(shown);
  });

  it("pressing an entry sets the speaker and closes the list; leaving closes it 200 ms later", async () => {
    await setup([makeProfile({ id: "a", name: "Alice", sample_count: 3 }), makeProfile({ id: "b", name: "Bob", sample_count: 3 })]);
    const input = within(cards()[1]).getByRole("textbox", { name: "Speaker" });
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: "" } });
    fireEvent.mouseDown(screen.getByRole("option", { name: "Bob (3 samples)" }));
    expect(input).toHaveValue("Bob");
    expect(options()).toEqual([]);
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: "" } });
    fireEvent.blur(input);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(199);
    });
    expect(options()).toHaveLength(2);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(options()).toEqual([]);
  });

  it("moving to another line's input keeps that line's list open", async () => {
    await setup([makeProfile({ id: "a", name: "Alice", sample_count: 3 })]);
    const [first, second] = cards().map((card) => within(card).getByRole("textbox", { name: "Speaker" }));
    fireEvent.focus(first);
    fireEvent.blur(first);
    fireEvent.focus(second);
    fireEvent.change(second, { target: { value: "a" } });
    await advance(500);
    expect(options()).toEqual(["Alice (3 samples)"]);
  });
});

describe("speaker assignment panel", () => {
  function panel() {
    return within(screen.getByTestId("speaker-assignment"));
  }

  it.each([
    [0, "0 profiles available"],
    [1, "1 profile available"],
    [3, "3 profiles available"],
  ])("with %s profiles says %s", async (count, text) => {
    await setup(Array.from({ length: count }, (_, i) => makeProfile({ id: `p${i}`, name: `P${i}`, sample_count: 3 })));
    fireEvent.click(screen.getByRole("button", { name: "Speakers" }));
    expect(panel().getByText(text)).toBeVisible();
  });

  it("assigning a profile renames exactly that label and merges rows in order of first appearance", async () => {
    await setup(
      [makeProfile({ id: "a", name: "Alice", sample_count: 3 })],
      [
        makeLineBetween(0, 1, "SPEAKER_1", "a"),
        makeLineBetween(1, 2, "Alice", "b"),
        makeLineBetween(2, 3, "SPEAKER_10", "c"),
        makeLineBetween(3, 4, "SPEAKER_1", "d"),
      ],
    );
    fireEvent.click(screen.getByRole("button", { name: "Speakers" }));
    const rows = () => screen.getAllByTestId("speaker-row").map((row) => row.textContent?.replace(/Assign profile\.\.\..*$/, ""));
    expect(rows()).toEqual(["SPEAKER_1(2 segments)", "Alice(1 segment)", "SPEAKER_10(1 segment)"]);
    fireEvent.change(panel().getByRole("combobox", { name: "Assign SPEAKER_1" }), { target: { value: "Alice" } });
    expect(rows()).toEqual(["Alice(3 segments)", "SPEAKER_10(1 segment)"]);
    expect(screen.getAllByRole("textbox", { name: "Speaker" }).map((input) => (input as HTMLInputElement).value)).toEqual([
      "Alice",
      "Alice",
      "SPEAKER_10",
      "Alice",
    ]);
  });

  it("without profiles says where to enrol; without lines says there are no speakers", async () => {
    await setup([], [makeLineBetween(0, 1, "SPEAKER_00", "only")]);
    fireEvent.click(screen.getByRole("button", { name: "Speakers" }));
    expect(panel().getByText("No profiles (enroll from Results page)")).toBeVisible();
    fireEvent.click(screen.getByTitle("Delete segment"));
    expect(panel().getByText("No speakers in transcript yet. Add segments to see speakers.")).toBeVisible();
    expect(screen.getByText("Transcript (0 segments)")).toBeVisible();
  });

  it("in read-only mode the selects are disabled", async () => {
    fakeEditorServer({ segments: [makeSegmentInReview({ status: "reviewed", reviewed_by: "Bo" })], profiles: [makeProfile({ id: "a", name: "Alice", sample_count: 3 })] });
    await openEditor();
    fireEvent.click(screen.getByRole("button", { name: "Speakers" }));
    for (const select of panel().getAllByRole("combobox")) expect(select).toBeDisabled();
    expect(screen.queryByTitle("Split segment")).toBeNull();
  });
});

describe("a segment of 2,000 lines", () => {
  const many = Array.from({ length: 2_000 }, (_, i) => makeLineBetween(i * 2, i * 2 + 2, "SPEAKER_00", `line ${i}`));
  // Read straight from the boxes: a role query per card is slow in jsdom.
  const texts = () => cards().map((card) => card.querySelector("textarea")!.value);
  function scrollPanelTo(panel: Element, top: number) {
    act(() => {
      panel.scrollTop = top;
      fireEvent.scroll(panel);
    });
  }

  it("mounts only the cards near the view, and keeps typing in a card that scrolled away", async () => {
    const server = fakeEditorServer({ segments: [makeSegmentInReview({ transcript_segments: many })] });
    await openEditor(); 
    expect(screen.getByText("Transcript (2000 segments)")).toBeVisible();
    expect(texts()[0]).toBe("line 0");
    expect(cards().length).toBeLessThan(100); 
    const panel = cards()[0]!.closest(".overflow-y-auto")!;

    fireEvent.change(cards()[0]!.querySelector("textarea")!, { target: { value: "typed, not saved yet" } });
    scrollPanelTo(panel, 1_000 * ROW_HEIGHT); 
    expect(texts()).not.toContain("typed, not saved yet");
    expect(texts()).not.toContain("line 1999");
    expect(texts().length).toBeGreaterThan(0);

    // The autosave sends the line whose card is no longer mounted.
    await advance(10_000); 
    const saved = server.sent("s1", "save-edit");
    expect(saved).toHaveLength(1);
    expect(saved[0]![0]!.text).toBe("typed, not saved yet");
    expect(saved[0]![1999]!.text).toBe("line 1999");

    scrollPanelTo(panel, 0); 
    expect(texts()[0]).toBe("typed, not saved yet");
    scrollPanelTo(panel, 2_000 * 200);
    expect(texts().at(-1)).toBe("line 1999");
  });
});
