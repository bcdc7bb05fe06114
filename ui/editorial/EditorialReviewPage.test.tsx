import { act, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient } from "../api/ApiClient";
import type { EditorialDocument } from "../api/operations/editorial";
import { useAppStore } from "../api/useAppStore";
import { renderWithStore } from "../test/renderWithStore";
import { DOCUMENTS_POLL_MS } from "./EditorialReviewPage";
import { makeDocument } from "../test/factories";
import { FakeEditorialServer } from "../test/FakeEditorialServer";
import { EditorialRoutes } from "../test/EditorialRoutes";
import { BASE } from "../test/fakeFetch";

function renderPage() {
  return renderWithStore(<EditorialRoutes />, { route: "/editorial", state: { connected: true } });
}

function rowOf(name: string) {
  return screen.getByText(name).closest("button") as HTMLElement;
}

beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
  apiClient.configure(BASE);
});

describe("groups", () => {
  const doc = (name: string, status: string) => makeDocument({ name, status: status as EditorialDocument["status"] });

  it.each([
    ["none", [], [], [], true],
    ["only complete", [doc("A", "complete"), doc("B", "complete")], [], ["A", "B"], false],
    [
      "every status, in server order",
      [doc("A", "complete"), doc("B", "ingesting"), doc("C", "merging"), doc("D", "review"), doc("E", "complete")],
      ["B", "C", "D"],
      ["A", "E"],
      false,
    ],
    ["an unknown status goes to In Progress", [doc("X", "archived")], ["X"], [], false],
  ])("%s", async (_n, documents, inProgress, completed, empty) => {
    const server = new FakeEditorialServer();
    documents.forEach((d) => server.add(d));
    renderPage();
    await act(async () => {});
    const group = (heading: string) => {
      const title = screen.queryByRole("heading", { name: heading });
      if (!title) return [];
      return within(title.parentElement!).getAllByRole("button").map((b) => b.querySelector(".truncate")!.textContent);
    };
    expect(group("In Progress")).toEqual(inProgress);
    expect(group("Completed")).toEqual(completed);
    expect(screen.queryByText("No documents yet") !== null).toBe(empty);
    if (empty) {
      expect(
        screen.getByText("Enable editorial mode in watch folder settings, then drop video segments into subfolders."),
      ).toBeVisible();
    }
  });
});

describe("rows", () => {
  it.each([
    [1, 8, "1/8 segments", "13%"],
    [2, 3, "2/3 segments", "67%"],
    [0, 0, "0/0 segments", "0%"],
    [8, 8, "8/8 segments", "100%"],
  ])("%i of %i reviewed reads %s with a bar %s wide", async (reviewed, total, count, width) => {
    const server = new FakeEditorialServer();
    server.add(makeDocument({ name: "Council", reviewed_segments: reviewed, total_segments: total }));
    renderPage();
    const row = rowOf(await screen.findByText("Council").then((e) => e.textContent!));
    expect(within(row).getByText(count)).toBeVisible();
    expect(within(row).getByTestId("document-progress")).toHaveStyle({ width });
  });

  it.each([
    ["ingesting", "Ingesting", "text-yellow-400", false],
    ["review", "In Review", "text-blue-400", false],
    ["merging", "Merging", "text-purple-400", false],
  ] as const)("a %s document shows %s in %s", async (status, label, colour, spins) => {
    const server = new FakeEditorialServer();
    server.add(makeDocument({ name: "Council", status }));
    renderPage();
    await screen.findByText("Council");
    const mark = within(rowOf("Council")).getByText(label).parentElement!;
    expect(mark).toHaveClass(colour);
    expect(mark.querySelector("svg")).not.toBeNull();
    expect(mark.querySelector(".animate-spin") !== null).toBe(spins);
  });

  it("an in-progress row says when it was updated", async () => {
    const server = new FakeEditorialServer();
    server.add(makeDocument({ name: "Council", updated_at: new Date(Date.now() - 5 * 60_000).toISOString() }));
    renderPage();
    expect(within(rowOf((await screen.findByText("Council")).textContent!)).getByText("Updated 5m ago")).toBeVisible();
  });

  it.each([
    ["with", new Date(Date.now() - 2 * 3600_000).toISOString(), "Completed 2h ago"],
    ["without", null, null],
  ])("a completed row %s completed_at", async (_n, completedAt, line) => {
    const server = new FakeEditorialServer();
    server.add(makeDocument({ name: "Budget", status: "complete", total_segments: 4, completed_at: completedAt }));
    renderPage();
    const row = rowOf((await screen.findByText("Budget")).textContent!);
    expect(within(row).getByText("4 segments")).toBeVisible();
    expect(within(row).queryByTestId("document-progress")).toBeNull();
    expect(row.querySelector(".text-emerald-400")).not.toBeNull();
    if (line) expect(within(row).getByText(line)).toBeVisible();
    else expect(within(row).queryByText(/^Completed/)).toBeNull();
  });

  it.each([
    ["In Progress", "review"],
    ["Completed", "complete"],
  ] as const)("a row under %s opens its document", async (_n, status) => {
    const server = new FakeEditorialServer();
    server.add(makeDocument({ id: "doc-7", name: "Council", status }));
    renderPage();
    await userEvent.click(rowOf((await screen.findByText("Council")).textContent!));
    expect(screen.getByTestId("where")).toHaveTextContent("/editorial/doc-7");
  });
});

describe("name box", () => {
  it("stores every keystroke as typed, blanks included, and persists it", async () => {
    new FakeEditorialServer();
    renderPage();
    const box = screen.getByPlaceholderText("Enter your name to claim segments...");
    expect(screen.getByLabelText("Your Name")).toBe(box);
    await userEvent.type(box, "  Ann ");
    expect(useAppStore.getState().editorName).toBe("  Ann ");
    expect(JSON.parse(localStorage.getItem("quorvel")!).state.editorName).toBe("  Ann ");
    await userEvent.clear(box);
    expect(useAppStore.getState().editorName).toBe("");
  });
});

describe("refreshing", () => {
  it("loads at once and every 10 s, keeps the list when a load fails, and stops when the page goes", async () => {
    vi.useFakeTimers();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const server = new FakeEditorialServer();
    server.add(makeDocument({ name: "First" }));
    const { unmount } = renderPage();
    await act(async () => {});
    expect(server.requests("GET", "/api/editorial/documents")).toHaveLength(1);
    expect(server.requests("GET", "/api/editorial/documents")[0].url).toBe(`${BASE}/api/editorial/documents`);

    server.overrides.push({ path: "/documents", reply: () => new Response(null, { status: 500 }) });
    await act(async () => vi.advanceTimersByTime(DOCUMENTS_POLL_MS));
    expect(server.requests("GET", "/api/editorial/documents")).toHaveLength(2);
    expect(screen.getByText("First")).toBeVisible();
    expect(console.warn).toHaveBeenCalledWith("Failed to refresh documents:", expect.any(Error));

    server.add(makeDocument({ name: "Second" }));
    await act(async () => vi.advanceTimersByTime(DOCUMENTS_POLL_MS - 1));
    expect(server.requests("GET", "/api/editorial/documents")).toHaveLength(2);
    await act(async () => vi.advanceTimersByTime(1));
    expect(screen.getByText("Second")).toBeVisible();

    unmount();
    await act(async () => vi.advanceTimersByTime(DOCUMENTS_POLL_MS * 3));
    expect(server.requests("GET", "/api/editorial/documents")).toHaveLength(3);
  });

  it("an older reply that lands after a newer one does not bring back the old list", async () => {
    vi.useFakeTimers();
    const server = new FakeEditorialServer();
    server.add(makeDocument({ name: "Old" }));
    server.holding.push("/documents");
    renderPage();
    await act(async () => {});
    // The first request waits; the server changes and the next tick's reply lands first.
    const [first] = server.held.splice(0, 1);
    server.documents = [makeDocument({ name: "New" })];
    await act(async () => vi.advanceTimersByTime(DOCUMENTS_POLL_MS));
    await act(async () => server.release("/documents"));
    expect(screen.getByText("New")).toBeVisible();
    await act(async () => first.release(new Response(JSON.stringify([makeDocument({ name: "Old" })]))));
    expect(screen.getByText("New")).toBeVisible();
    expect(screen.queryByText("Old")).toBeNull();
  });
});
