import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient } from "../api/ApiClient";
import type { Annotation } from "../api/operations/marks";
import type { IndexPoint } from "../api/types";
import { BASE, jsonReply } from "../test/fakeFetch";
import { AnnotationsPanel, markerPosition } from "./AnnotationsPanel";
import { HOVER_MARGIN, placeHoverBox } from "./HoverBox";
import { IndexPointsPanel } from "./IndexPointsPanel";
import { fakeEditorServer, type FakeEditorServer } from "../test/fakeEditorServer";

function point(id: string, fields: Partial<IndexPoint> = {}): IndexPoint {
  return { id, document_id: "d1", category: "topic", label: `Point ${id}`, video_timestamp: 10, created_by: "Ana", ...fields };
}

function annotation(id: string, fields: Partial<Annotation> = {}): Annotation {
  return {
    id,
    document_id: "d1",
    editor_name: "Ana",
    annotation_type: "flag",
    label: `Note ${id}`,
    video_timestamp: 30,
    color: "#ef4444",
    resolved: false,
    ...fields,
  };
}

function bodies(server: FakeEditorServer, path: string) {
  return server.calls
    .filter((call) => call.method === "POST" && new URL(call.url).pathname === path)
    .map((call) => JSON.parse(String(call.body)));
}

let server: FakeEditorServer;
let points: IndexPoint[];
let annotations: Annotation[];

beforeEach(() => {
  apiClient.configure(BASE);
  points = [];
  annotations = [];
  server = fakeEditorServer();
  server.answer("/api/index-points", (call) => (call.method === "GET" ? jsonReply(points) : jsonReply(point("new"))));
  server.answer("/api/annotations", (call) => (call.method === "GET" ? jsonReply(annotations) : jsonReply(annotation("new"))));
});

describe("index points", () => {
  it("lists the document's points with their times and counts them", async () => {
    points = [point("1", { video_timestamp: 3725, category: "bill" })];
    render(<IndexPointsPanel documentId="d1" editorName="Ana" />);
    expect(await screen.findByText("1:02:05")).toBeVisible();
    expect(screen.getByText("1 points")).toBeVisible();
    expect(within(screen.getByTestId("index-point")).getByText("bill")).toBeVisible();
    expect(server.calls[0].url).toBe(`${BASE}/api/index-points?document_id=d1`);
  });

  it.each([
    ["a label of blanks", "   ", undefined],
    ["a label with blanks around it", "  Budget  ", "  Budget  "],
  ])("%s", async (_what, typed, sent) => {
    render(<IndexPointsPanel documentId="d1" editorName="Ana" currentTime={42.7} />);
    await waitFor(() => expect(screen.queryByText("Loading...")).toBeNull());
    fireEvent.change(screen.getByRole("combobox", { name: "Category" }), { target: { value: "motion" } });
    fireEvent.change(screen.getByPlaceholderText("Label..."), { target: { value: typed } });
    fireEvent.keyDown(screen.getByPlaceholderText("Label..."), { key: "Enter" });
    if (sent === undefined) {
      expect(screen.getByRole("button", { name: "Add index point" })).toBeDisabled();
      expect(bodies(server, "/api/index-points")).toEqual([]);
      return;
    }
    await waitFor(() => expect(screen.getByPlaceholderText("Label...")).toHaveValue(""));
    expect(bodies(server, "/api/index-points")).toEqual([
      { document_id: "d1", category: "motion", label: sent, video_timestamp: 42.7, created_by: "Ana" },
    ]);
  });

  it("deleting removes the row without loading again; a failed delete keeps it", async () => {
    points = [point("1"), point("2")];
    render(<IndexPointsPanel documentId="d1" editorName="Ana" />);
    const rows = await screen.findAllByTestId("index-point");
    server.answer("/api/index-points/2", () => jsonReply({ detail: "nope" }, 500));
    fireEvent.click(within(rows[1]).getByRole("button", { name: "Delete index point" }));
    fireEvent.click(within(rows[0]).getByRole("button", { name: "Delete index point" }));
    await waitFor(() => expect(screen.getAllByTestId("index-point")).toHaveLength(1));
    expect(screen.getByText("Point 2")).toBeVisible();
    expect(server.calls.filter((call) => call.method === "GET")).toHaveLength(1);
  });

  it("a row click seeks to the point", async () => {
    points = [point("1", { video_timestamp: 61.5 })];
    const onSeek = vi.fn();
    render(<IndexPointsPanel documentId="d1" editorName="Ana" onSeek={onSeek} />);
    fireEvent.click(await screen.findByText("Point 1"));
    expect(onSeek).toHaveBeenCalledWith(61.5);
  });
});

describe("annotations", () => {
  it.each([
    [30, 100, 30],
    [99, 100, 98],
    [150, 100, 98],
    [0, 100, 0],
  ])("a marker at %s s of %s s sits at %s %%", (timestamp, duration, percent) => {
    expect(markerPosition(timestamp, duration)).toBe(percent);
  });

  // A box 200 × 30 in a window 800 × 600, for a marker 24 px high.
  it.each([
    ["in the middle", 300, 100, { left: 300, top: 100 - HOVER_MARGIN - 30 }],
    ["at the right end", 790, 100, { left: 800 - 200 - HOVER_MARGIN, top: 66 }],
    ["past the right end", 900, 100, { left: 596, top: 66 }],
    ["at the left end", -10, 100, { left: HOVER_MARGIN, top: 66 }],
    ["at the window's top", 300, 10, { left: 300, top: 10 + 24 + HOVER_MARGIN }],
  ])("a hover box for a marker %s stays inside the window", (_where, left, top, place) => {
    expect(placeHoverBox({ left, top, bottom: top + 24 }, 200, 30, { width: 800, height: 600 })).toEqual(place);
  });

  it("draws the hover box of the strip's last marker over the page, inside the window", async () => {
    annotations = [annotation("1", { video_timestamp: 99, label: "A label long enough to pass the strip's end", resolved: true })];
    const { container } = render(
      <div className="overflow-hidden">
        <AnnotationsPanel documentId="d1" duration={100} editorName="Ana" />
      </div>,
    );
    await screen.findByText("1 annotations");
    const marker = screen.getByTestId("annotation-marker");
    const width = window.innerWidth;
    const rect = (left: number, top: number, w: number, h: number) =>
      ({ left, top, right: left + w, bottom: top + h, width: w, height: h, x: left, y: top, toJSON: () => ({}) }) as DOMRect;
    vi.spyOn(marker, "getBoundingClientRect").mockReturnValue(rect(width - 12, 300, 2, 24));
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      return this === marker ? rect(width - 12, 300, 2, 24) : rect(0, 0, 260, 26);
    });
    fireEvent.mouseEnter(marker);
    const box = await screen.findByRole("tooltip");
    expect(box).toHaveTextContent("A label long enough to pass the strip's end");
    expect(box.querySelector(".text-emerald-400")).not.toBeNull();
    // Not inside the clipping box, and placed by the window.
    expect(container.contains(box)).toBe(false);
    expect(box.style.position).toBe("fixed");
    expect(box.style.visibility).toBe("");
    expect(parseFloat(box.style.left) + 260).toBeLessThanOrEqual(width - HOVER_MARGIN);
    expect(parseFloat(box.style.top)).toBe(300 - HOVER_MARGIN - 26);
    fireEvent.mouseLeave(marker);
    expect(screen.queryByRole("tooltip")).toBeNull();
  });

  it("shows every marker, lists only the open ones, and draws an unknown type as a bookmark", async () => {
    annotations = [
      annotation("1", { video_timestamp: 3725, label: "Open flag" }),
      annotation("2", { resolved: true, label: "Done" }),
      annotation("3", { annotation_type: "mystery", color: "#123456", label: "Odd" }),
    ];
    render(<AnnotationsPanel documentId="d1" duration={4000} editorName="Ana" />);
    expect(await screen.findByText("3 annotations")).toBeVisible();
    expect(server.calls.map((call) => call.url)).toEqual([`${BASE}/api/annotations?document_id=d1`]);
    expect(screen.getAllByTestId("annotation-marker")).toHaveLength(3);
    const rows = screen.getAllByTestId("annotation-row");
    expect(rows.map((row) => row.textContent)).toEqual(["62:05Open flag", "0:30Odd"]);
    expect(rows[1].querySelector("svg")).toHaveClass("lucide-bookmark");
    expect(screen.getAllByTestId("annotation-marker")[2]).toHaveAttribute("title", "mystery: Odd");
  });

  it("Add holds while its request runs: a double click and repeated Enter create one", async () => {
    render(<AnnotationsPanel documentId="d1" duration={100} editorName="Ana" currentTime={12.5} />);
    fireEvent.click(screen.getByRole("button", { name: "+ Add" }));
    fireEvent.change(screen.getByRole("combobox", { name: "Annotation type" }), { target: { value: "question" } });
    const input = screen.getByPlaceholderText("Label...");
    fireEvent.change(input, { target: { value: "Who spoke?" } });
    const gate = server.hold("/api/annotations");
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.keyDown(input, { key: "Enter" });
    gate.release();
    await waitFor(() => expect(screen.queryByPlaceholderText("Label...")).toBeNull());
    expect(bodies(server, "/api/annotations")).toEqual([
      {
        document_id: "d1",
        editor_name: "Ana",
        annotation_type: "question",
        label: "Who spoke?",
        video_timestamp: 12.5,
        color: "#a855f7",
      },
    ]);
  });

  it("a failed creation keeps the form and its label", async () => {
    server.answer("/api/annotations", (call) => (call.method === "GET" ? jsonReply([]) : jsonReply({ detail: "bad" }, 400)));
    render(<AnnotationsPanel documentId="d1" duration={100} editorName="Ana" />);
    fireEvent.click(screen.getByRole("button", { name: "+ Add" }));
    fireEvent.change(screen.getByPlaceholderText("Label..."), { target: { value: "kept" } });
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    await waitFor(() => expect(bodies(server, "/api/annotations")).toHaveLength(1));
    await waitFor(() => expect(screen.getByRole("button", { name: "Add" })).toBeEnabled());
    expect(screen.getByPlaceholderText("Label...")).toHaveValue("kept");
  });

  it("resolving takes the row off the list and keeps the marker", async () => {
    annotations = [annotation("1")];
    server.answer("/api/annotations/1/resolve", () => {
      annotations = [annotation("1", { resolved: true })];
      return new Response(null, { status: 204 });
    });
    render(<AnnotationsPanel documentId="d1" duration={100} editorName="Ana" />);
    fireEvent.click(await screen.findByRole("button", { name: "Resolve annotation" }));
    await waitFor(() => expect(screen.queryAllByTestId("annotation-row")).toHaveLength(0));
    expect(screen.getAllByTestId("annotation-marker")).toHaveLength(1);
    expect(screen.getByText("1 annotations")).toBeVisible();
  });

  it("renders nothing without a duration", () => {
    const { container } = render(<AnnotationsPanel documentId="d1" duration={0} editorName="Ana" />);
    expect(container).toBeEmptyDOMElement();
  });
});
