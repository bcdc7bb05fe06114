import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient } from "../api/ApiClient";
import type { ArchiveMeetingDetail, VideoPart } from "../api/operations/archive";
import type { TranscriptLine } from "../api/types";
import { makeAgendaItem, makeAttendee, makeIndexPoint, makeLineBetween, makePublishedMeeting, makeVideoPart } from "../test/factories";
import { deferred } from "../test/deferred";
import { JumpTo } from "../test/routerProbes";
import { ArchiveRoutes } from "../test/ArchiveRoutes";
import { fakeFetch, jsonReply } from "../test/fakeFetch";
import { renderWithStore } from "../test/renderWithStore";

const BASE = "http://127.0.0.1:8765";

function makeDetail(fields: Partial<ArchiveMeetingDetail> = {}): ArchiveMeetingDetail {
  return {
    meeting: makePublishedMeeting({ id: "m1", title: "Budget hearing", body_name: "City Council", scheduled_start: "2025-03-04T18:30:00" }),
    attendees: [],
    agenda: [],
    index_points: [],
    ...fields,
  };
}

interface Served {
  detail?: () => Promise<unknown>;
  lines?: TranscriptLine[];
  parts?: VideoPart[] | null;
}

function serve({ detail = async () => makeDetail(), lines = [], parts = [] }: Served = {}) {
  vi.spyOn(apiClient, "getArchiveMeeting").mockImplementation(() => detail() as Promise<ArchiveMeetingDetail>);
  vi.spyOn(apiClient, "getArchiveTranscript").mockResolvedValue({ segments: lines });
  if (parts === null) vi.spyOn(apiClient, "getArchiveVideoSegments").mockRejectedValue(new Error("HTTP 500"));
  else vi.spyOn(apiClient, "getArchiveVideoSegments").mockResolvedValue({ segments: parts });
}

async function renderViewer(route = "/archive/m1") {
  const view = renderWithStore(
    <>
      <ArchiveRoutes />
      <JumpTo path="/archive/m2" />
    </>,
    { route },
  );
  await screen.findByRole("heading", { level: 1 });
  return view;
}

function video(): HTMLVideoElement {
  return screen.getByTestId("archive-video") as HTMLVideoElement;
}

/** Plays to a position of the shown part, as the element reports it. */
function playTo(position: number) {
  video().currentTime = position;
  fireEvent.timeUpdate(video());
}

function lineButton(text: string) {
  return screen.getAllByTestId("archive-line").find((b) => b.textContent?.includes(text))!;
}

let play: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  apiClient.configure(BASE);
  play = vi.spyOn(HTMLMediaElement.prototype, "play").mockResolvedValue(undefined);
});

describe("loading the meeting", () => {
  it("shows Loading... until the meeting arrives, then its header", async () => {
    const pending = deferred<ArchiveMeetingDetail>();
    serve({ detail: () => pending.promise });
    renderWithStore(<ArchiveRoutes />, { route: "/archive/m1" });
    expect(screen.getByText("Loading...")).toBeVisible();
    await act(async () => pending.resolve(makeDetail()));
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Budget hearing");
    expect(screen.getByText("City Council")).toBeVisible();
    expect(screen.getByText("2025-03-04")).toBeVisible();
    expect(screen.queryByText("Loading...")).toBeNull();
  });

  it.each([
    ["an unknown or unpublished meeting", () => Promise.resolve(jsonReply({ detail: "Meeting not found" }, 404)), "Meeting not found"],
    ["a 404 without a detail", () => Promise.resolve(new Response("", { status: 404 })), "HTTP 404"],
    ["an unreachable server", () => Promise.reject(new TypeError("Failed to fetch")), "Failed to fetch"],
    ["a reply without a meeting", () => Promise.resolve(jsonReply({})), "This meeting is not available"],
  ])("%s shows a clear message instead of Loading...", async (_name, answer, text) => {
    fakeFetch(({ url }) => (url.endsWith("/api/archive/meetings/m9") ? answer() : jsonReply({ detail: "Meeting not found" }, 404)));
    renderWithStore(<ArchiveRoutes />, { route: "/archive/m9" });
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent("This meeting is not available");
    expect(alert).toHaveTextContent(text);
    expect(screen.queryByText("Loading...")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Back to archive" }));
    expect(screen.getByTestId("where")).toHaveTextContent(/^\/archive$/);
  });

  it("asks the three loads for the route's meeting and starts afresh on another meeting", async () => {
    const second = deferred<ArchiveMeetingDetail>();
    serve({ lines: [makeLineBetween(0, 5, "Chair", "first meeting line")], parts: [makeVideoPart("p1", 0, 60)] });
    await renderViewer();
    expect(screen.getByText("first meeting line")).toBeVisible();
    vi.mocked(apiClient.getArchiveMeeting).mockImplementation(() => second.promise);
    vi.mocked(apiClient.getArchiveTranscript).mockResolvedValue({ segments: [] });
    await userEvent.click(screen.getByRole("button", { name: "jump" }));
    // Nothing of the first meeting stays on the page of the second.
    expect(screen.getByText("Loading...")).toBeVisible();
    expect(apiClient.getArchiveMeeting).toHaveBeenLastCalledWith("m2");
    expect(apiClient.getArchiveTranscript).toHaveBeenLastCalledWith("m2");
    expect(apiClient.getArchiveVideoSegments).toHaveBeenLastCalledWith("m2");
    await act(async () => second.resolve(makeDetail({ meeting: makePublishedMeeting({ title: "Second meeting" }) })));
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Second meeting");
    expect(screen.queryByText("first meeting line")).toBeNull();
  });
});

describe("video and parts", () => {
  it.each([
    ["no parts", [] as VideoPart[]],
    ["a failed part load", null],
  ])("%s reads No video available, and a click on a line changes nothing", async (_name, parts) => {
    serve({ parts, lines: [makeLineBetween(10, 20, "Chair", "order please")] });
    await renderViewer();
    expect(await screen.findByText("No video available")).toBeVisible();
    expect(screen.queryByTestId("archive-video")).toBeNull();
    await userEvent.click(lineButton("order please"));
    expect(play).not.toHaveBeenCalled();
  });

  it.each([
    [1, []],
    [3, ["Part 1", "Part 2", "Part 3"]],
  ])("%s part(s) show the buttons %j", async (count, labels) => {
    serve({ parts: Array.from({ length: count }, (_, i) => makeVideoPart(`p${i}`, i * 100, 100)) });
    await renderViewer();
    await waitFor(() => expect(video()).toHaveAttribute("src", `${BASE}/api/archive/video/p0.mp4`));
    expect(screen.queryAllByRole("button", { name: /^Part / }).map((b) => b.textContent)).toEqual(labels);
  });

  it("a part button switches the source to its beginning without playing", async () => {
    serve({ parts: [makeVideoPart("p0", 0, 100), makeVideoPart("p1", 100, 100)] });
    await renderViewer();
    const part2 = await screen.findByRole("button", { name: "Part 2" });
    expect(screen.getByRole("button", { name: "Part 1" })).toHaveClass("bg-primary-600 text-white");
    await userEvent.click(part2);
    expect(video()).toHaveAttribute("src", `${BASE}/api/archive/video/p1.mp4`);
    expect(part2).toHaveClass("bg-primary-600 text-white");
    expect(screen.getByRole("button", { name: "Part 1" })).toHaveClass("bg-surface-800 text-surface-400");
    fireEvent.loadedMetadata(video());
    expect(video().currentTime).toBe(0);
    expect(play).not.toHaveBeenCalled();
  });
});

describe("times across parts", () => {
  const parts = [makeVideoPart("p0", 0, 600), makeVideoPart("p1", 600, 900), makeVideoPart("p2", 1500, 300)];
  const lines = [
    makeLineBetween(30, 40, "Chair", "opening words"),
    makeLineBetween(725, 730, "Clerk", "second part words"),
    makeLineBetween(1510, 1520, "Mayor", "third part words"),
  ];

  // Each row: what is clicked, the part it must play and the position inside that part.
  it.each([
    ["a line of part 1", "p0", 30, () => lineButton("opening words")],
    ["a line of part 2", "p1", 125, () => lineButton("second part words")],
    ["a line of part 3", "p2", 10, () => lineButton("third part words")],
    ["an index point of part 2", "p1", 300, () => screen.getByRole("button", { name: /Vote on levy/ })],
    ["an agenda item of part 3", "p2", 60, () => screen.getByRole("button", { name: /Adjournment/ })],
  ])("%s plays %s at %s s", async (_name, partId, position, target) => {
    serve({
      parts,
      lines,
      detail: async () =>
        makeDetail({
          index_points: [makeIndexPoint({ label: "Vote on levy", video_timestamp: 900 })],
          agenda: [makeAgendaItem({ title: "Adjournment", video_timestamp: 1560 })],
        }),
    });
    await renderViewer();
    await screen.findByTestId("archive-video");
    await userEvent.click(target());
    expect(video()).toHaveAttribute("src", `${BASE}/api/archive/video/${partId}.mp4`);
    if (partId !== "p0") {
      // Another part: the position is set once its metadata has loaded.
      expect(play).not.toHaveBeenCalled();
      fireEvent.loadedMetadata(video());
    }
    expect(video().currentTime).toBe(position);
    expect(play).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("button", { name: partId === "p0" ? "Part 1" : partId === "p1" ? "Part 2" : "Part 3" })).toHaveAttribute(
      "aria-pressed",
      "true",
    );
  });

  it("the highlight and the caption follow meeting time in every part", async () => {
    serve({ parts, lines });
    await renderViewer();
    await screen.findByTestId("archive-video");
    await userEvent.click(screen.getByRole("button", { name: "Captions" }));
    playTo(35);
    expect(lineButton("opening words")).toHaveClass("bg-primary-600/20 text-primary-300");
    expect(screen.getByTestId("caption-overlay")).toHaveTextContent("[Chair] opening words");
    await userEvent.click(screen.getByRole("button", { name: "Part 2" }));
    // 127 s into part 2 is 727 s of the meeting.
    playTo(127);
    expect(lineButton("second part words")).toHaveClass("bg-primary-600/20 text-primary-300");
    expect(lineButton("opening words")).not.toHaveClass("bg-primary-600/20");
    expect(screen.getByTestId("caption-overlay")).toHaveTextContent("[Clerk] second part words");
    playTo(200);
    expect(screen.queryByTestId("caption-overlay")).toBeNull();
    expect(screen.getAllByTestId("archive-line").filter((b) => b.getAttribute("aria-current"))).toHaveLength(0);
  });

  it("a refused play is ignored", async () => {
    play.mockRejectedValue(new DOMException("not allowed", "NotAllowedError"));
    serve({ parts, lines });
    await renderViewer();
    await screen.findByTestId("archive-video");
    await userEvent.click(lineButton("opening words"));
    expect(video().currentTime).toBe(30);
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Budget hearing");
  });
});

describe("captions", () => {
  it.each([
    ["off", false, 2, null],
    ["on over a line", true, 2, "[Chair] Welcome"],
    ["on where a line ends", true, 5, null],
    ["on between lines", true, 7, null],
  ])("captions %s", async (_name, on, position, text) => {
    serve({ parts: [makeVideoPart("p0", 0, 60)], lines: [makeLineBetween(1, 5, "Chair", "Welcome"), makeLineBetween(8, 9, "Clerk", "Next")] });
    await renderViewer();
    await screen.findByTestId("archive-video");
    const toggle = screen.getByRole("button", { name: "Captions" });
    if (on) await userEvent.click(toggle);
    expect(toggle).toHaveAttribute("aria-pressed", String(on));
    playTo(position);
    if (text === null) expect(screen.queryByTestId("caption-overlay")).toBeNull();
    else expect(screen.getByTestId("caption-overlay")).toHaveTextContent(text);
  });

  it("the VTT link is a download link to the meeting's caption file", async () => {
    serve();
    await renderViewer("/archive/m1");
    const link = screen.getByRole("link", { name: "VTT" });
    expect(link).toHaveAttribute("href", `${BASE}/api/archive/meetings/m1/captions/vtt`);
    // Marked as a download, so that following it saves the file and leaves the page where it is.
    expect(link).toHaveAttribute("download", "");
    expect(link).not.toHaveAttribute("target");
  });

  // The shell follows no link to the server, so there the click must save through its dialog.
  it.each([
    ["in a browser the link is followed as it is", false, undefined, 0, null],
    ["in the shell the file is saved through the download routine", true, undefined, 1, null],
    ["in the shell a failed save says why", true, new Error("Download failed: HTTP 404"), 1, "Download failed: HTTP 404"],
  ])("%s", async (_name, inShell, failure, saves, message) => {
    if (inShell) window.__VELMORA__ = { invoke: vi.fn() };
    const save = vi.spyOn(apiClient, "_triggerDownload");
    if (failure === undefined) save.mockResolvedValue(undefined);
    else save.mockRejectedValue(failure);
    serve();
    await renderViewer("/archive/m1");
    const followed = fireEvent.click(screen.getByRole("link", { name: "VTT" }));
    expect(followed).toBe(!inShell);
    expect(save).toHaveBeenCalledTimes(saves);
    // No name of the page's own: the file keeps the one the server gives it.
    if (saves > 0) expect(save).toHaveBeenCalledWith(`${BASE}/api/archive/meetings/m1/captions/vtt`, undefined);
    if (message === null) expect(screen.queryByText(/Download failed/)).toBeNull();
    else expect(await screen.findByText(message)).toBeVisible();
    // The viewer stays where it is.
    expect(screen.getByTestId("where")).toHaveTextContent("/archive/m1");
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Budget hearing");
  });
});

describe("side panels", () => {
  it("shows no panel for empty lists", async () => {
    serve();
    await renderViewer();
    for (const title of ["Index", "Agenda", "Attendees"]) {
      expect(screen.queryByRole("heading", { name: title })).toBeNull();
    }
  });

  it.each([
    ["present", "member", "bg-emerald-400", "Ana Ruiz"],
    ["absent", "chair", "bg-red-400", "Ana Ruiz(Chair)"],
    ["late", "vice_chair", "bg-surface-500", "Ana Ruiz(Vice_chair)"],
    [undefined, "clerk", "bg-surface-500", "Ana Ruiz(Clerk)"],
    ["remote", "guest", "bg-surface-500", "Ana Ruiz(Guest)"],
  ] as const)("an attendee %s as %s gets %s and reads %s", async (attendance, role, dot, text) => {
    serve({ detail: async () => makeDetail({ attendees: [makeAttendee({ name: "Ana Ruiz", role, attendance })] }) });
    await renderViewer();
    const row = screen.getByTestId("archive-attendee");
    expect(row).toHaveTextContent(new RegExp(`^${text.replace(/[()]/g, "\\$&")}$`));
    expect(within(row).getByTestId("attendance-dot")).toHaveClass(dot);
  });

  it.each([
    ["without a time", { video_timestamp: undefined }, null],
    ["with a null time", { video_timestamp: null }, null],
    ["at 0", { video_timestamp: 0 }, 0],
    ["at 90", { video_timestamp: 90 }, 90],
  ])("an agenda item %s seeks to %s", async (_name, fields, position) => {
    serve({
      parts: [makeVideoPart("p0", 0, 600)],
      detail: async () => makeDetail({ agenda: [makeAgendaItem({ item_number: 3, title: "Public comment", ...fields })] }),
    });
    await renderViewer();
    await screen.findByTestId("archive-video");
    video().currentTime = 42;
    await userEvent.click(screen.getByRole("button", { name: "3. Public comment" }));
    expect(video().currentTime).toBe(position ?? 42);
    expect(play).toHaveBeenCalledTimes(position === null ? 0 : 1);
  });

  it("lists index points and agenda items in the reply's order with their texts", async () => {
    serve({
      detail: async () =>
        makeDetail({
          index_points: [makeIndexPoint({ label: "Roll call", video_timestamp: 3725 }), makeIndexPoint({ label: "Bill 12", video_timestamp: 65 })],
          agenda: [makeAgendaItem({ item_number: "1", title: "Call to order" }), makeAgendaItem({ title: "Open floor" })],
        }),
    });
    await renderViewer();
    const index = screen.getByRole("heading", { name: "Index" }).closest("section")!;
    expect(within(index).getAllByRole("button").map((b) => b.textContent)).toEqual(["1:02:05Roll call", "1:05Bill 12"]);
    const agenda = screen.getByRole("heading", { name: "Agenda" }).closest("section")!;
    expect(within(agenda).getAllByRole("button").map((b) => b.textContent)).toEqual(["1. Call to order", "Open floor"]);
  });

  it("lists transcript lines with their times and speakers", async () => {
    serve({ lines: [makeLineBetween(5, 9, "Chair", "Good evening"), makeLineBetween(3725, 3730, "Clerk", "Item two")] });
    await renderViewer();
    expect(screen.getAllByTestId("archive-line").map((b) => b.textContent)).toEqual([
      "0:05[Chair]Good evening",
      "1:02:05[Clerk]Item two",
    ]);
  });
});

describe("a transcript of 10,000 lines", () => {
  it("draws the lines near the panel's view, and a line scrolled to seeks to its start", async () => {
    const lines = Array.from({ length: 10_000 }, (_, i) => makeLineBetween(i * 2, i * 2 + 2, "Chair", `words ${i}`));
    serve({ lines, parts: [makeVideoPart("p0", 0, 20_000)] });
    await renderViewer();
    await screen.findByText("words 0");
    const shown = () => screen.getAllByTestId("archive-line").map((b) => b.lastElementChild?.textContent);
    expect(shown().length).toBeLessThan(100);
    const panel = screen.getByRole("heading", { name: "Transcript" }).parentElement!;
    act(() => {
      panel.scrollTop = 10_000 * 200;
      fireEvent.scroll(panel);
    });
    expect(shown()).not.toContain("words 0");
    expect(shown().at(-1)).toBe("words 9999");
    await userEvent.click(lineButton("words 9999"));
    expect(video().currentTime).toBe(19_998);
  });
});
