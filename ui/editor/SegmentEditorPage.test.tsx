import { act, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient } from "../api/ApiClient";
import { useAppStore } from "../api/useAppStore";
import { renderWithStore } from "../test/renderWithStore";
import { makeDocument, makeLineBetween, makeSegmentInReview } from "../test/factories";
import { fakeEditorServer, type FakeEditorServer } from "../test/fakeEditorServer";
import { advance } from "../test/advance";
import { EditorRoutes, openEditor } from "../test/EditorRoutes";
import { BASE, jsonReply } from "../test/fakeFetch";

const open = openEditor;

function texts() {
  return screen.getAllByRole("textbox", { name: "Text" }) as HTMLTextAreaElement[];
}

function type(index: number, value: string) {
  fireEvent.change(texts()[index], { target: { value } });
}

let server: FakeEditorServer;

beforeEach(() => {
  vi.useFakeTimers();
  useAppStore.setState(useAppStore.getInitialState(), true);
  apiClient.configure(BASE);
  vi.spyOn(HTMLMediaElement.prototype, "play").mockResolvedValue(undefined);
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => {});
  server = fakeEditorServer({
    segments: [
      makeSegmentInReview(),
      makeSegmentInReview({ id: "s2", segment_index: 1, original_filename: "council-part2.mp4", transcript_segments: [makeLineBetween(0, 3, "SPEAKER_02", "Second part")] }),
    ],
  });
});

afterEach(() => {
  vi.useRealTimers();
});

describe("opening", () => {
  it("shows the segment, its lines and sends the start of review", async () => {
    await open();
    expect(screen.getByRole("heading", { name: "council-part1.mp4" })).toBeVisible();
    expect(screen.getByText("Segment 1")).toBeVisible();
    expect(texts().map((t) => t.value)).toEqual(["Good morning all", "Thank you chair"]);
    expect(server.calls.map((c) => `${c.method} ${c.url.replace(BASE, "")}`)).toContain(
      "POST /api/editorial/segments/s1/start-review?editor_name=Ana",
    );
  });

  it.each([
    ["reviewed by another editor", { status: "reviewed" as const, reviewed_by: "Bo" }, true],
    ["reviewed by this editor", { status: "reviewed" as const, reviewed_by: "Ana" }, false],
    ["claimed by another editor", { status: "claimed" as const, claimed_by: "Bo" }, false],
  ])("a segment %s opens read-only: %s", async (_what, fields, readOnly) => {
    server = fakeEditorServer({ segments: [makeSegmentInReview(fields)] });
    await open();
    expect(texts()[0].disabled).toBe(readOnly);
    expect(screen.queryByRole("button", { name: "Submit Review" }) === null).toBe(readOnly);
    expect(screen.queryByText("Add Segment") === null).toBe(readOnly);
  });

  // The server refuses every save to a merged document; its segments, even one this editor
  // reviewed, open read-only and say why rather than letting edits be lost.
  it.each([
    ["merged", "complete" as const, 200, /this document is merged.*uploading an edited Word document/i],
    ["being merged", "merging" as const, 200, /this document is being merged/i],
    ["in review", "review" as const, 200, null],
    ["that cannot be read", "complete" as const, 500, null],
  ])("a segment of a document %s: read-only when the server refuses its saves", async (_what, status, documentReply, line) => {
    server = fakeEditorServer({
      segments: [makeSegmentInReview({ status: "reviewed", reviewed_by: "Ana" })],
      document: makeDocument({ id: "d1", status }),
    });
    if (documentReply !== 200) server.answer("/api/editorial/documents/d1", () => jsonReply({ detail: "down" }, documentReply));
    await open();
    const locked = line !== null;
    expect(texts()[0].disabled).toBe(locked);
    expect(screen.queryByRole("button", { name: "Submit Review" }) === null).toBe(locked);
    expect(screen.queryByText("Add Segment") === null).toBe(locked);
    if (line) expect(screen.getByText(line)).toBeVisible();
    else expect(screen.queryByText(/document is (being )?merged/i)).toBeNull();
    type(0, "an edit");
    await advance(20_000);
    expect(server.sent("s1", "save-edit")).toHaveLength(locked ? 0 : 1);
    fireEvent.keyDown(window, { key: "s", code: "KeyS", ctrlKey: true });
    await advance();
    expect(server.sent("s1", "save-edit")).toHaveLength(locked ? 0 : 2);
  });

  it("shows the placeholder for a segment without video and still edits lines", async () => {
    server = fakeEditorServer({ segments: [makeSegmentInReview({ has_video: false })] });
    await open();
    expect(screen.getByText("No video available")).toBeVisible();
    type(0, "Edited");
    expect(screen.getByText("Unsaved changes")).toBeVisible();
  });
});

describe("saving", () => {
  it("autosaves 10 s after the last change with the newest lines, without keys", async () => {
    await open();
    type(0, "Good morning");
    await advance(6_000);
    type(1, "Thanks");
    await advance(9_999);
    expect(server.sent("s1", "save-edit")).toEqual([]);
    await advance(1);
    expect(server.sent("s1", "save-edit")).toEqual([
      [makeLineBetween(0, 4, "SPEAKER_00", "Good morning"), makeLineBetween(4, 9, "SPEAKER_01", "Thanks")],
    ]);
    expect(screen.getByText("All changes saved")).toBeVisible();
  });

  it("keeps unsaved when a line changed while the save was on its way, and saves it 10 s later", async () => {
    await open();
    type(0, "first");
    const gate = server.hold("/save-edit");
    await advance(10_000);
    type(0, "second");
    gate.release();
    await advance();
    expect(screen.getByText("Unsaved changes")).toBeVisible();
    await advance(10_000);
    expect(server.sent("s1", "save-edit").map((lines) => lines[0].text)).toEqual(["first", "second"]);
    expect(screen.getByText("All changes saved")).toBeVisible();
  });

  it("sends a save asked for during another after it, once, with the newest lines", async () => {
    await open();
    type(0, "one");
    const gate = server.hold("/save-edit");
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await advance();
    type(0, "two");
    fireEvent.keyDown(texts()[0], { key: "s", code: "KeyS", ctrlKey: true });
    type(0, "three");
    fireEvent.keyDown(window, { key: "s", code: "KeyS", ctrlKey: true });
    await advance();
    expect(server.sent("s1", "save-edit")).toHaveLength(1);
    gate.release(new Response(null, { status: 204 }));
    await advance();
    expect(server.sent("s1", "save-edit").map((lines) => lines[0].text)).toEqual(["one", "three"]);
    expect(screen.getByText("All changes saved")).toBeVisible();
  });

  it.each([
    ["with the server's detail", jsonReply({ detail: "Segment is claimed by Bo" }, 403), "Segment is claimed by Bo"],
    ["without a detail", new Response("", { status: 500 }), "HTTP 500"],
  ])("a failed Save keeps every edit and shows the message %s", async (_what, reply, message) => {
    await open();
    type(0, "kept");
    server.answer("/save-edit", () => reply.clone());
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await advance();
    expect(screen.getByRole("alert")).toHaveTextContent(message);
    expect(texts()[0].value).toBe("kept");
    expect(screen.getByText("Unsaved changes")).toBeVisible();
  });

  it("a failed autosave stays unsaved and shows nothing", async () => {
    await open();
    server.answer("/save-edit", () => jsonReply({ detail: "down" }, 503));
    type(0, "kept");
    await advance(10_000);
    expect(server.sent("s1", "save-edit")).toHaveLength(1);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("Unsaved changes")).toBeVisible();
  });

  it("without an editor name says why and sends nothing", async () => {
    await open({ editorName: "" });
    type(0, "edited");
    expect(screen.getByText("Set your name on the Editorial dashboard to save or submit.")).toBeVisible();
    expect(screen.getByRole("button", { name: "Save" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Submit Review" })).toBeDisabled();
    fireEvent.keyDown(window, { key: "s", code: "KeyS", ctrlKey: true });
    await advance(20_000);
    expect(server.calls.filter((c) => c.method === "POST")).toEqual([]);
  });

  it.each([
    ["a Latin layout", "s", "KeyS", 1],
    ["a Cyrillic layout", "ы", "KeyS", 1],
    ["a Greek layout", "σ", "KeyS", 1],
    ["another key on a Cyrillic layout", "ц", "KeyW", 0],
  ])("Ctrl+S on %s saves", async (_what, key, code, saves) => {
    await open();
    fireEvent.keyDown(window, { key, code, ctrlKey: true });
    await advance();
    expect(server.sent("s1", "save-edit")).toHaveLength(saves);
  });

  it("Ctrl+S while loading sends nothing", async () => {
    const gate = server.hold("/segments");
    renderWithStore(<EditorRoutes />, { route: "/editorial/d1/segment/s1", state: { editorName: "Ana" } });
    await advance();
    expect(screen.getByText("Loading segment...")).toBeVisible();
    fireEvent.keyDown(window, { key: "s", code: "KeyS", ctrlKey: true });
    await advance();
    expect(server.sent("s1", "save-edit")).toEqual([]);
    gate.release();
  });
});

describe("submitting", () => {
  it("waits for a running save, then submits the newest lines and returns to the document", async () => {
    await open();
    type(0, "saved");
    const gate = server.hold("/save-edit");
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await advance();
    type(0, "submitted");
    fireEvent.click(screen.getByRole("button", { name: "Submit Review" }));
    await advance();
    expect(server.sent("s1", "submit-review")).toEqual([]);
    gate.release();
    await advance();
    expect(server.sent("s1", "submit-review").map((lines) => lines[0].text)).toEqual(["submitted"]);
    expect(screen.getByText("Review submitted successfully!")).toBeVisible();
    await advance(1_499);
    expect(screen.getByTestId("where")).toHaveTextContent("/editorial/d1/segment/s1");
    await advance(1);
    expect(screen.getByTestId("where")).toHaveTextContent(/^\/editorial\/d1$/);
  });

  it.each([
    ["while the submission runs", true],
    ["in the 1.5 s before the page leaves", false],
  ])("saves edits typed %s before leaving", async (_when, duringRequest) => {
    await open();
    const gate = server.hold("/submit-review");
    fireEvent.click(screen.getByRole("button", { name: "Submit Review" }));
    await advance();
    if (duringRequest) type(1, "late edit");
    gate.release();
    await advance(500);
    if (!duringRequest) type(1, "late edit");
    await advance(1_000);
    expect(screen.getByText("document view")).toBeVisible();
    expect(server.sent("s1", "submit-review")).toHaveLength(1);
    expect(server.sent("s1", "save-edit").map((lines) => lines[1].text)).toEqual(["late edit"]);
  });

  it("a failed submission stays with its message", async () => {
    await open();
    server.answer("/submit-review", () => jsonReply({ detail: "Only the claim holder may submit" }, 403));
    fireEvent.click(screen.getByRole("button", { name: "Submit Review" }));
    await advance(5_000);
    expect(screen.getByRole("alert")).toHaveTextContent("Only the claim holder may submit");
    expect(screen.getByTestId("where")).toHaveTextContent("/editorial/d1/segment/s1");
  });
});

describe("leaving", () => {
  it.each([
    ["the back button", () => fireEvent.click(screen.getByRole("button", { name: "Back" }))],
    ["another route", () => fireEvent.click(screen.getByRole("button", { name: "go /editorial/d1" }))],
    ["the window closing", () => fireEvent(window, new Event("pagehide"))],
  ])("by %s sends unsaved edits first", async (_how, leave) => {
    await open();
    type(0, "unsaved edit");
    await advance(5_000);
    leave();
    await advance();
    expect(server.sent("s1", "save-edit").map((lines) => lines[0].text)).toEqual(["unsaved edit"]);
  });

  it("sends nothing when nothing is unsaved", async () => {
    await open();
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    await advance(20_000);
    expect(server.sent("s1", "save-edit")).toEqual([]);
  });

  it("a change of segment sends the old edits to the old segment only and loads the new one fresh", async () => {
    await open();
    type(0, "old segment edit");
    await advance(5_000);
    // The new segment's lines are slow to come; the old lines must not go to it meanwhile.
    const slowLoad = server.hold("/segments");
    fireEvent.click(screen.getByRole("button", { name: "go /editorial/d1/segment/s2" }));
    await advance(20_000);
    expect(server.sent("s2", "save-edit")).toEqual([]);
    slowLoad.release();
    await advance();
    expect(screen.getByRole("heading", { name: "council-part2.mp4" })).toBeVisible();
    expect(texts().map((t) => t.value)).toEqual(["Second part"]);
    expect(server.sent("s2", "save-edit")).toEqual([]);
    expect(server.sent("s1", "save-edit").map((lines) => lines[0].text)).toEqual(["old segment edit"]);
    expect(screen.queryByText("Unsaved changes")).toBeNull();
  });

  it("a disconnect, which swaps the frame for the connect screen, sends the edits", async () => {
    function WhileConnected() {
      return useAppStore((s) => s.connected) ? <EditorRoutes /> : <p>connect screen</p>;
    }
    renderWithStore(<WhileConnected />, { route: "/editorial/d1/segment/s1", state: { editorName: "Ana", connected: true } });
    await advance();
    type(0, "before disconnect");
    act(() => useAppStore.getState().disconnect());
    await advance();
    expect(screen.getByText("connect screen")).toBeVisible();
    expect(server.sent("s1", "save-edit").map((lines) => lines[0].text)).toEqual(["before disconnect"]);
  });
});

describe("panels", () => {
  it("hiding the index panel and showing it again loads afresh and resets its inputs", async () => {
    await open();
    const toggle = () => fireEvent.click(screen.getByRole("button", { name: "Index" }));
    toggle();
    await advance();
    expect(screen.getByRole("button", { name: "Index" })).toHaveClass("bg-primary-600/20 text-primary-400 border border-primary-500");
    fireEvent.change(screen.getByRole("combobox", { name: "Category" }), { target: { value: "bill" } });
    fireEvent.change(screen.getByPlaceholderText("Label..."), { target: { value: "draft" } });
    toggle();
    expect(screen.queryByText("Index Points")).toBeNull();
    expect(screen.getByRole("button", { name: "Index" })).toHaveClass("bg-surface-800 border border-surface-700 text-surface-400");
    toggle();
    await advance();
    expect(screen.getByRole("combobox", { name: "Category" })).toHaveValue("topic");
    expect(screen.getByPlaceholderText("Label...")).toHaveValue("");
    expect(server.calls.filter((call) => call.url === `${BASE}/api/index-points?document_id=d1`)).toHaveLength(2);
  });
});

describe("media", () => {
  function video() {
    return screen.getByTestId("segment-video") as HTMLVideoElement;
  }

  function report(element: HTMLVideoElement, fields: { duration?: number; currentTime?: number }) {
    if (fields.duration !== undefined) Object.defineProperty(element, "duration", { value: fields.duration, configurable: true });
    if (fields.currentTime !== undefined) element.currentTime = fields.currentTime;
    act(() => {
      if (fields.duration !== undefined) element.dispatchEvent(new Event("durationchange"));
      element.dispatchEvent(new Event("timeupdate"));
    });
  }

  it.each([NaN, Infinity, 0])("a duration of %s counts as none: no waveform, no annotation strip", async (duration) => {
    server = fakeEditorServer({ peaks: [[-0.5, 0.5], [-0.2, 0.3]] });
    await open();
    fireEvent.click(screen.getByRole("button", { name: "Annotations" }));
    report(video(), { duration });
    await advance();
    expect(screen.queryByTestId("waveform")).toBeNull();
    expect(screen.queryByTestId("annotation-strip")).toBeNull();
  });

  it("shows the waveform and annotation strip once a finite duration is known", async () => {
    server = fakeEditorServer({ peaks: [[-0.5, 0.5], [-0.2, 0.3]] });
    await open();
    fireEvent.click(screen.getByRole("button", { name: "Annotations" }));
    report(video(), { duration: 120 });
    await advance();
    expect(screen.getByTestId("waveform")).toBeVisible();
    expect(screen.getByTestId("annotation-strip")).toBeVisible();
  });

  it.each([
    ["F4 before any duration", "F4", undefined, 0, 0],
    ["F4 near the end", "F4", 100, 97, 100],
    ["F4 in the middle", "F4", 100, 50, 55],
    ["F3 near the start", "F3", 100, 3, 0],
    ["F3 in the middle", "F3", 100, 50, 45],
  ])("%s moves the playhead", async (_what, key, duration, from, to) => {
    await open();
    const element = video();
    if (duration !== undefined) Object.defineProperty(element, "duration", { value: duration, configurable: true });
    element.currentTime = from;
    fireEvent.keyDown(window, { key });
    expect(element.currentTime).toBe(to);
  });

  it("clicking a line's start time seeks there and plays", async () => {
    await open();
    fireEvent.click(within(screen.getAllByTestId("line-card")[1]).getByRole("button", { name: "0:04" }));
    expect(video().currentTime).toBe(4);
    expect(HTMLMediaElement.prototype.play).toHaveBeenCalled();
  });

  it("the speed select sets the playback rate", async () => {
    await open();
    fireEvent.change(screen.getByRole("combobox", { name: "Playback speed" }), { target: { value: "1.5" } });
    expect(video().playbackRate).toBe(1.5);
  });
});
