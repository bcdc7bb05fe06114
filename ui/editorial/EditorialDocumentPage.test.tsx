import { act, fireEvent, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient } from "../api/ApiClient";
import type {
  DocumentSegment,
  EditorialDocument,
  SegmentStatus,
} from "../api/operations/editorial";
import { useAppStore } from "../api/useAppStore";
import { BASE, jsonReply } from "../test/fakeFetch";
import { renderWithStore } from "../test/renderWithStore";
import { DOCUMENT_POLL_MS } from "./useDocumentPolling";
import { makeDocument, makeSegment } from "../test/factories";
import { FakeEditorialServer } from "../test/FakeEditorialServer";
import { EditorialRoutes } from "../test/EditorialRoutes";

function renderAt(path: string, editorName = "") {
  return renderWithStore(<EditorialRoutes />, { route: path, state: { connected: true, editorName } });
}

/** A server with one document "Council" (id d-1) and the given segments. */
function councilServer(segments: Partial<DocumentSegment>[] = [], fields: Partial<EditorialDocument> = {}) {
  const server = new FakeEditorialServer();
  server.add(
    makeDocument({ id: "d-1", name: "Council", total_segments: segments.length, ...fields }),
    segments.map((s, index) => makeSegment({ segment_index: index, ...s })),
  );
  return server;
}

function rowOf(filename: string) {
  return screen.getByText(filename).closest("li") as HTMLElement;
}

function buttonsOf(filename: string) {
  return within(rowOf(filename)).queryAllByRole("button").map((b) => b.textContent);
}

const settle = () => act(async () => {});

beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
  apiClient.configure(BASE);
});

describe("loading", () => {
  it("shows only the loader until the document arrives, retrying every 5 s after a failure", async () => {
    vi.useFakeTimers();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const server = councilServer();
    server.overrides.push({ path: "/documents/d-1", reply: () => jsonReply({ detail: "busy" }, 503) });
    renderAt("/editorial/d-1");
    await settle();
    expect(screen.getByText("Loading document...")).toBeVisible();
    expect(screen.queryByRole("heading")).toBeNull();
    expect(console.warn).toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(DOCUMENT_POLL_MS));
    expect(screen.getByRole("heading", { name: "Council" })).toBeVisible();
    expect(server.requests("GET", "/documents/d-1")).toHaveLength(2);
    expect(server.requests("GET", "/documents/d-1/segments")).toHaveLength(2);
  });

  it("polls document and segments every 5 s, keeps the last document on a failure, and stops on leaving", async () => {
    vi.useFakeTimers();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const server = councilServer([{ original_filename: "a.mp4" }]);
    const { unmount } = renderAt("/editorial/d-1");
    await settle();
    expect(screen.getByText("Progress: 0/1 segments reviewed")).toBeVisible();
    server.documents[0].reviewed_segments = 1;
    server.segments["d-1"][0].status = "reviewed";
    await act(async () => vi.advanceTimersByTime(DOCUMENT_POLL_MS));
    expect(screen.getByText("Progress: 1/1 segments reviewed")).toBeVisible();
    expect(screen.getByText("100%")).toBeVisible();
    expect(within(rowOf("a.mp4")).getByText("Reviewed")).toBeVisible();

    server.overrides.push({ path: "/documents/d-1", reply: () => jsonReply({}, 500) });
    await act(async () => vi.advanceTimersByTime(DOCUMENT_POLL_MS));
    expect(screen.getByRole("heading", { name: "Council" })).toBeVisible();

    unmount();
    await act(async () => vi.advanceTimersByTime(DOCUMENT_POLL_MS * 4));
    expect(server.requests("GET", "/documents/d-1")).toHaveLength(3);
  });

  it.each([
    [1, 8, "13%"],
    [2, 3, "67%"],
    [0, 0, "0%"],
  ])("%i of %i reviewed shows %s", async (reviewed, total, percent) => {
    councilServer([], { reviewed_segments: reviewed, total_segments: total });
    renderAt("/editorial/d-1");
    expect(await screen.findByText(percent)).toBeVisible();
    expect(screen.getByTestId("document-progress")).toHaveStyle({ width: percent });
  });

  it("with no segments shows the empty state and no merge box", async () => {
    councilServer();
    renderAt("/editorial/d-1");
    expect(await screen.findByText("No segments yet. Waiting for files to be ingested...")).toBeVisible();
    expect(screen.queryByRole("button", { name: /Merge/ })).toBeNull();
  });

  it("the back button opens the documents list", async () => {
    councilServer();
    renderAt("/editorial/d-1");
    await userEvent.click(await screen.findByRole("button", { name: "Back" }));
    expect(screen.getByTestId("where")).toHaveTextContent(/^\/editorial$/);
  });
});

describe("segment rows", () => {
  it("show number, file, chip, claimer and the buttons of the claim rules", async () => {
    councilServer([
      { original_filename: "p1.mp4", status: "pending" },
      { original_filename: "p2.mp4", status: "available" },
      { original_filename: "p3.mp4", status: "claimed", claimed_by: "Anna" },
      { original_filename: "p4.mp4", status: "in_review", claimed_by: "Bob" },
      { original_filename: "p5.mp4", status: "reviewed", claimed_by: "Bob" },
      { original_filename: "p6.mp4", status: "shelved" as SegmentStatus },
    ]);
    renderAt("/editorial/d-1", "Anna");
    await screen.findByText("p1.mp4");
    expect(buttonsOf("p1.mp4")).toEqual([]);
    expect(buttonsOf("p2.mp4")).toEqual(["Grab"]);
    expect(buttonsOf("p3.mp4")).toEqual(["Review", "Release"]);
    expect(buttonsOf("p4.mp4")).toEqual([]);
    expect(within(rowOf("p4.mp4")).getByText("Bob")).toBeVisible();
    expect(buttonsOf("p5.mp4")).toEqual(["View"]);
    expect(within(rowOf("p5.mp4")).getByText("Bob")).toBeVisible();
    expect(within(rowOf("p6.mp4")).getByText("shelved")).toBeVisible();
    expect(within(rowOf("p3.mp4")).getByText("3")).toHaveClass("font-mono");
  });

  it.each<[SegmentStatus, string, string]>([
    ["pending", "Pending", "bg-surface-600 text-surface-300"],
    ["available", "Available", "bg-emerald-500/20 text-emerald-300"],
    ["claimed", "Claimed", "bg-yellow-500/20 text-yellow-300"],
    ["in_review", "In Review", "bg-blue-500/20 text-blue-300"],
    ["reviewed", "Reviewed", "bg-emerald-500/20 text-emerald-300"],
  ])("a %s chip reads %s with %s", async (status, label, classes) => {
    councilServer([{ original_filename: "x.mp4", status }]);
    renderAt("/editorial/d-1");
    const chip = within(rowOf(await screen.findByText("x.mp4").then((e) => e.textContent!))).getByText(label);
    expect(chip).toHaveClass(...classes.split(" "));
    expect(chip.querySelector("svg") !== null).toBe(status === "reviewed");
  });

  it.each([
    ["Review", "claimed"],
    ["View", "reviewed"],
  ] as const)("%s opens the segment editor", async (button, status) => {
    councilServer([{ id: "seg-4", original_filename: "x.mp4", status, claimed_by: "Anna" }]);
    renderAt("/editorial/d-1", "Anna");
    await userEvent.click(await screen.findByRole("button", { name: button }));
    expect(screen.getByTestId("where")).toHaveTextContent("/editorial/d-1/segment/seg-4");
  });
});

describe("grab and release", () => {
  it("Grab claims under the name as typed, then only the segments reload", async () => {
    const server = councilServer([{ id: "s-1", original_filename: "x.mp4" }]);
    renderAt("/editorial/d-1", " Anna ");
    await userEvent.click(await screen.findByRole("button", { name: "Grab" }));
    expect(server.requests("POST", "/segments/s-1/claim").map((c) => c.url)).toEqual([
      `${BASE}/api/editorial/segments/s-1/claim?editor_name=%20Anna%20`,
    ]);
    expect(await screen.findByRole("button", { name: "Release" })).toBeVisible();
    expect(within(rowOf("x.mp4")).getByText(" Anna ", { normalizer: (t) => t })).toBeVisible();
    expect(server.requests("GET", "/documents/d-1/segments")).toHaveLength(2);
    expect(server.requests("GET", "/documents/d-1")).toHaveLength(1);
  });

  it("Release gives the claim back and reloads", async () => {
    const server = councilServer([{ id: "s-1", original_filename: "x.mp4", status: "claimed", claimed_by: "Anna" }]);
    renderAt("/editorial/d-1", "Anna");
    await userEvent.click(await screen.findByRole("button", { name: "Release" }));
    expect(server.requests("POST", "/segments/s-1/release")[0].url).toBe(
      `${BASE}/api/editorial/segments/s-1/release?editor_name=Anna`,
    );
    expect(await screen.findByRole("button", { name: "Grab" })).toBeVisible();
  });

  it.each([
    ["Grab", "claim", jsonReply({ detail: "Claimed by Bob" }, 409), "Claimed by Bob"],
    ["Grab", "claim", new Response("<html>", { status: 500 }), "HTTP 500"],
    ["Release", "release", jsonReply({ detail: "Segment is held by Bob" }, 409), "Segment is held by Bob"],
  ])("a refused %s shows the reason in the error box", async (button, action, reply, text) => {
    const status = button === "Grab" ? "available" : "claimed";
    const server = councilServer([{ id: "s-1", original_filename: "x.mp4", status, claimed_by: status === "claimed" ? "Anna" : null }]);
    server.overrides.push({ path: `/segments/s-1/${action}`, reply: () => reply });
    renderAt("/editorial/d-1", "Anna");
    await userEvent.click(await screen.findByRole("button", { name: button }));
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent(text);
    expect(alert).toHaveClass("bg-red-500/10", "border-red-500/30", "text-red-300");
  });

  it.each([
    ["Grab", "claimSegment", "Failed to claim segment"],
    ["Release", "releaseSegment", "Failed to release segment"],
  ] as const)("a %s failure without a message shows the fallback text", async (button, operation, text) => {
    councilServer([{ original_filename: "x.mp4", status: button === "Grab" ? "available" : "claimed", claimed_by: "Anna" }]);
    vi.spyOn(apiClient, operation).mockRejectedValue(new Error(""));
    renderAt("/editorial/d-1", "Anna");
    await userEvent.click(await screen.findByRole("button", { name: button }));
    expect(await screen.findByRole("alert")).toHaveTextContent(text);
  });

  it.each([
    ["Grab", "available", null, "claim"],
    ["Release", "claimed", "Anna", "release"],
  ] as const)("a double click on %s sends one request and holds the button until the reload", async (button, status, claimedBy, action) => {
    const server = councilServer([{ id: "s-1", original_filename: "x.mp4", status, claimed_by: claimedBy }]);
    renderAt("/editorial/d-1", "Anna");
    const control = await screen.findByRole("button", { name: button });
    server.holding.push(`/segments/s-1/${action}`);
    fireEvent.click(control);
    fireEvent.click(control);
    await settle();
    expect(control).toBeDisabled();
    await userEvent.dblClick(control);
    expect(server.requests("POST", `/segments/s-1/${action}`)).toHaveLength(1);
    server.holding = ["/segments"];
    await act(async () => server.release(`/segments/s-1/${action}`));
    // Still held while the segments reload.
    expect(screen.getByRole("button", { name: button })).toBeDisabled();
    await act(async () => server.release("/documents/d-1/segments"));
    expect(screen.queryByRole("button", { name: button })).toBeNull();
    expect(server.requests("POST", `/segments/s-1/${action}`)).toHaveLength(1);
  });

  it("a failed claim frees the button again", async () => {
    const server = councilServer([{ id: "s-1", original_filename: "x.mp4" }]);
    server.overrides.push({ path: "/segments/s-1/claim", reply: () => jsonReply({ detail: "Try again" }, 503) });
    renderAt("/editorial/d-1", "Anna");
    await userEvent.click(await screen.findByRole("button", { name: "Grab" }));
    await screen.findByRole("alert");
    expect(screen.getByRole("button", { name: "Grab" })).toBeEnabled();
    await userEvent.click(screen.getByRole("button", { name: "Grab" }));
    expect(await screen.findByRole("button", { name: "Release" })).toBeVisible();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("another document's segments", () => {
  const otherFirst = () => {
    const server = new FakeEditorialServer();
    server.add(makeDocument({ id: "A", name: "Alpha" }), [
      makeSegment({ id: "a-1", original_filename: "alpha-1.mp4", status: "available" }),
      makeSegment({ id: "a-2", original_filename: "alpha-2.mp4", status: "reviewed" }),
    ]);
    server.add(makeDocument({ id: "B", name: "Beta" }), [
      makeSegment({ id: "b-1", original_filename: "beta-1.mp4", status: "available" }),
    ]);
    return server;
  };

  async function openAlphaThenBeta(server: FakeEditorialServer) {
    renderAt("/editorial/A", "Anna");
    expect(await screen.findByText("alpha-1.mp4")).toBeVisible();
    server.segments.A.forEach((s) => (s.status = "reviewed"));
    await act(async () => {
      await useAppStore.getState().loadDocumentSegments("A");
    });
    expect(screen.getByRole("button", { name: "Merge & Export" })).toBeVisible();
    await userEvent.click(screen.getByRole("button", { name: "Back" }));
    await userEvent.click(await screen.findByText("Beta"));
  }

  function expectNothingOfAlpha() {
    expect(screen.queryByText("alpha-1.mp4")).toBeNull();
    expect(screen.queryByText("alpha-2.mp4")).toBeNull();
    for (const name of ["Grab", "Release", "Review", "View", "Merge & Export"]) {
      expect(screen.queryByRole("button", { name })).toBeNull();
    }
  }

  it("a slow load of the next document shows none of the earlier one's rows", async () => {
    const server = otherFirst();
    server.holding.push("/documents/B/segments");
    await openAlphaThenBeta(server);
    expect(await screen.findByRole("heading", { name: "Beta" })).toBeVisible();
    expectNothingOfAlpha();
    expect(screen.getByText("No segments yet. Waiting for files to be ingested...")).toBeVisible();
    await act(async () => server.release("/documents/B/segments"));
    expect(screen.getByText("beta-1.mp4")).toBeVisible();
  });

  it("a failing load of the next document shows none of the earlier one's rows", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const server = otherFirst();
    server.overrides.push({ path: "/documents/B/segments", reply: () => jsonReply({}, 500) });
    await openAlphaThenBeta(server);
    expect(await screen.findByRole("heading", { name: "Beta" })).toBeVisible();
    await settle();
    expect(console.warn).toHaveBeenCalledWith("Failed to load document segments:", expect.any(Error));
    expectNothingOfAlpha();
  });

  it("a claim answered after leaving does not reload the earlier document under the next one", async () => {
    const server = otherFirst();
    server.holding.push("/segments/a-1/claim");
    renderAt("/editorial/A", "Anna");
    await userEvent.click(await screen.findByRole("button", { name: "Grab" }));
    await userEvent.click(screen.getByRole("button", { name: "Back" }));
    await userEvent.click(await screen.findByText("Beta"));
    expect(await screen.findByText("beta-1.mp4")).toBeVisible();
    const before = server.requests("GET", "/documents/A/segments").length;
    await act(async () => server.release("/segments/a-1/claim"));
    expect(server.requests("GET", "/documents/A/segments")).toHaveLength(before);
    expect(screen.getByText("beta-1.mp4")).toBeVisible();
  });
});

describe("periodic replies out of order", () => {
  it("an older document reply landing after a newer one is dropped", async () => {
    vi.useFakeTimers();
    const server = councilServer([], { reviewed_segments: 1, total_segments: 4 });
    server.holding.push("/documents/d-1");
    renderAt("/editorial/d-1");
    await settle();
    const [first] = server.held.splice(0, 1);
    server.documents[0].reviewed_segments = 3;
    await act(async () => vi.advanceTimersByTime(DOCUMENT_POLL_MS));
    await act(async () => server.release("/documents/d-1"));
    expect(screen.getByText("Progress: 3/4 segments reviewed")).toBeVisible();
    await act(async () => first.release(jsonReply(makeDocument({ id: "d-1", name: "Council", reviewed_segments: 1, total_segments: 4 }))));
    expect(screen.getByText("Progress: 3/4 segments reviewed")).toBeVisible();
  });

  it("an older segment reply landing after a newer one is dropped", async () => {
    vi.useFakeTimers();
    const server = councilServer([{ original_filename: "x.mp4", status: "available" }]);
    server.holding.push("/documents/d-1/segments");
    renderAt("/editorial/d-1", "Anna");
    await settle();
    const [first] = server.held.splice(0, 1);
    server.segments["d-1"][0].status = "reviewed";
    await act(async () => vi.advanceTimersByTime(DOCUMENT_POLL_MS));
    await act(async () => server.release("/documents/d-1/segments"));
    expect(within(rowOf("x.mp4")).getByText("Reviewed")).toBeVisible();
    await act(async () => first.release(jsonReply([makeSegment({ original_filename: "x.mp4", status: "available" })])));
    expect(within(rowOf("x.mp4")).getByText("Reviewed")).toBeVisible();
    expect(screen.queryByRole("button", { name: "Grab" })).toBeNull();
  });
});

describe("merge box", () => {
  it.each<[string, SegmentStatus[], EditorialDocument["status"], string | null]>([
    ["all reviewed while in review", ["reviewed", "reviewed"], "review", "Merge & Export"],
    ["one not reviewed", ["reviewed", "in_review"], "review", null],
    ["no segments, in review", [], "review", null],
    ["complete without segments", [], "complete", "Document merged successfully"],
    ["complete with some not reviewed", ["available"], "complete", "Document merged successfully"],
  ])("%s", async (_n, statuses, status, shown) => {
    councilServer(statuses.map((s) => ({ status: s })), { status });
    renderAt("/editorial/d-1");
    await screen.findByRole("heading", { name: "Council" });
    await settle();
    expect(screen.queryByRole("button", { name: "Merge & Export" }) !== null).toBe(shown === "Merge & Export");
    expect(screen.queryByText("Document merged successfully") !== null).toBe(shown === "Document merged successfully");
    // A document complete on arrival offers no downloads until an upload of this visit.
    expect(screen.queryByRole("button", { name: "VTT" })).toBeNull();
  });

  it("merging shows its busy state, then the reply's files in order and the two caption files", async () => {
    const server = councilServer([{ status: "reviewed" }]);
    server.holding.push("/merge");
    renderAt("/editorial/d-1");
    await userEvent.click(await screen.findByRole("button", { name: "Merge & Export" }));
    const busy = screen.getByRole("button", { name: "Merging..." });
    expect(busy).toBeDisabled();
    expect(busy.querySelector(".animate-spin")).not.toBeNull();
    const before = server.requests("GET", "/documents/d-1").length;
    await act(async () =>
      server.release("/merge", jsonReply({ export_files: { docx: "Council.docx", srt: "Council-export.srt" } })),
    );
    expect(screen.getByText("Document merged successfully")).toBeVisible();
    expect(server.requests("GET", "/documents/d-1")).toHaveLength(before + 1);
    const row = screen.getByRole("button", { name: "DOCX" }).parentElement!;
    expect(within(row).getAllByRole("button").map((b) => b.textContent)).toEqual(["DOCX", "SRT", "VTT", "SRT"]);
    expect(screen.getByRole("button", { name: "DOCX" })).toHaveClass("bg-primary-600");
    expect(screen.getByRole("button", { name: "VTT" })).toHaveClass("bg-surface-700");

    server.files = { "Council.docx": "d", "Council-export.srt": "s", "Council.vtt": "v", "Council.srt": "c" };
    const saved = vi.spyOn(apiClient, "_triggerDownload");
    for (const button of within(row).getAllByRole("button")) await userEvent.click(button);
    expect(saved.mock.calls).toEqual([
      [`${BASE}/api/editorial/documents/d-1/download/Council.docx`],
      [`${BASE}/api/editorial/documents/d-1/download/Council-export.srt`],
      [`${BASE}/api/editorial/documents/d-1/download/Council.vtt`],
      [`${BASE}/api/editorial/documents/d-1/download/Council.srt`],
    ]);
  });

  it.each([
    [jsonReply({ detail: "2 segments are not reviewed" }, 409), "2 segments are not reviewed"],
    [new Response("", { status: 502 }), "HTTP 502"],
  ])("a failed merge shows its reason and frees the button", async (reply, text) => {
    const server = councilServer([{ status: "reviewed" }]);
    server.overrides.push({ path: "/merge", reply: () => reply });
    renderAt("/editorial/d-1");
    await userEvent.click(await screen.findByRole("button", { name: "Merge & Export" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(text);
    expect(screen.getByRole("button", { name: "Merge & Export" })).toBeEnabled();
  });

  it("a failed download shows Download failed: HTTP 404 and keeps an earlier error", async () => {
    const server = councilServer([{ status: "reviewed" }]);
    renderAt("/editorial/d-1");
    await userEvent.click(await screen.findByRole("button", { name: "Merge & Export" }));
    await userEvent.click(await screen.findByRole("button", { name: "VTT" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Download failed: HTTP 404");
    server.files = { "Council.srt": "x" };
    const saved = vi.spyOn(apiClient, "_triggerDownload").mockResolvedValue();
    await userEvent.click(screen.getAllByRole("button", { name: "SRT" })[0]);
    expect(saved).toHaveBeenCalled();
    expect(screen.getByRole("alert")).toHaveTextContent("Download failed: HTTP 404");
  });
});

describe("re-upload", () => {
  function docx(name = "edited.docx") {
    return new File(["PK"], name, { type: "application/vnd.openxmlformats-officedocument.wordprocessingml.document" });
  }

  it("is offered only for a complete document", async () => {
    councilServer([{ status: "reviewed" }], { status: "review" });
    renderAt("/editorial/d-1");
    await screen.findByRole("heading", { name: "Council" });
    expect(screen.queryByText("Re-upload Edited Word Document")).toBeNull();
  });

  it.each([
    ["Anna", `${BASE}/api/editorial/documents/d-1/upload-docx?editor_name=Anna`],
    ["", `${BASE}/api/editorial/documents/d-1/upload-docx`],
    ["  ", `${BASE}/api/editorial/documents/d-1/upload-docx?editor_name=%20%20`],
  ])("with the name %j uploads to %s, shows the count and the downloads; the same file twice uploads twice", async (name, url) => {
    const server = councilServer([], { status: "complete" });
    renderAt("/editorial/d-1", name);
    expect(await screen.findByText("Re-upload Edited Word Document")).toBeVisible();
    expect(
      screen.getByText(/Keep the \[Speaker Name\] format at the start of each paragraph\./),
    ).toHaveTextContent(
      "Download the .docx, edit it in Word, then upload it back here. The transcript will be re-parsed from the document. Keep the [Speaker Name] format at the start of each paragraph.",
    );
    const chooser = screen.getByLabelText("Choose .docx file") as HTMLInputElement;
    expect(chooser).toHaveAttribute("accept", ".docx");
    const file = docx();
    await userEvent.upload(chooser, file);
    expect(await screen.findByText("Word document parsed successfully: 7 segments imported.")).toBeVisible();
    expect(chooser.value).toBe("");
    await userEvent.upload(chooser, file);
    await settle();
    const uploads = server.requests("POST", "/upload-docx");
    expect(uploads.map((c) => c.url)).toEqual([url, url]);
    expect((uploads[0].body as FormData).get("file")).toBe(file);
    expect(screen.getByRole("button", { name: "DOCX" })).toBeVisible();
    expect(screen.getByRole("button", { name: "VTT" })).toBeVisible();
  });

  it("while uploading the chooser is disabled and reads Uploading...; a failure shows its reason", async () => {
    const server = councilServer([], { status: "complete" });
    server.holding.push("/upload-docx");
    renderAt("/editorial/d-1");
    const chooser = (await screen.findByLabelText("Choose .docx file")) as HTMLInputElement;
    await userEvent.upload(chooser, docx());
    expect(screen.getByLabelText("Uploading...")).toBeDisabled();
    await act(async () => server.release("/upload-docx", jsonReply({ detail: "No paragraph found in the document" }, 400)));
    expect(screen.getByRole("alert")).toHaveTextContent("No paragraph found in the document");
    expect(screen.getByLabelText("Choose .docx file")).toBeEnabled();
    expect(screen.queryByText(/Word document parsed successfully/)).toBeNull();
  });
});
