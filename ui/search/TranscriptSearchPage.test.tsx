import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient } from "../api/ApiClient";
import type { SearchHit, SearchReply } from "../api/operations/search";
import { useAppStore, type AppState } from "../api/useAppStore";
import { makeSearchHit } from "../test/factories";
import { deferred } from "../test/deferred";
import { SearchRoutes } from "../test/SearchRoutes";
import { fakeFetch, jsonReply } from "../test/fakeFetch";
import { renderWithStore } from "../test/renderWithStore";

const BASE = "http://127.0.0.1:8765";

function renderPage(state: Partial<AppState> = {}) {
  return renderWithStore(<SearchRoutes />, { route: "/search", state });
}

function queryInput() {
  return screen.getByRole("textbox", { name: "Search query" });
}

function searchButton() {
  return screen.getByRole("button", { name: "Search" });
}

function cardTexts() {
  return screen.queryAllByTestId("search-hit").map((card) => card.textContent);
}

function reply(hits: SearchHit[], total = hits.length): SearchReply {
  return { results: hits, total };
}

/** Answers the search and the speaker list from a table, and records every URL asked. */
function serve(searchReply: unknown, speakersReply: unknown = { speakers: [] }) {
  return fakeFetch(({ url }) =>
    url.startsWith(`${BASE}/api/search/speakers`) ? jsonReply(speakersReply) : jsonReply(searchReply),
  );
}

beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
  apiClient.configure(BASE);
});

describe("the request", () => {
  it.each([
    ["the query alone, blanks kept", "  budget  ", {}, "?q=++budget++&limit=50"],
    ["two words", "road repair", {}, "?q=road+repair&limit=50"],
    [
      "every filter, in the wire's order",
      "budget",
      { speaker: "Mayor Ortiz", from: "2025-03-01", to: "2025-03-31", category: "Council" },
      "?q=budget&speaker=Mayor+Ortiz&date_from=2025-03-01&date_to=2025-03-31&category=Council&limit=50",
    ],
    ["one date only", "budget", { to: "2025-03-31" }, "?q=budget&date_to=2025-03-31&limit=50"],
    ["a category with a symbol", "a&b", { category: "x=y" }, "?q=a%26b&category=x%3Dy&limit=50"],
  ])("sends %s", async (_name, query, filters: Record<string, string>, expected) => {
    const calls = serve(reply([makeSearchHit()]), { speakers: ["Mayor Ortiz"] });
    renderPage();
    // A first search loads the speaker names the speaker filter offers.
    await userEvent.type(queryInput(), "first{Enter}");
    await screen.findByText("1 result found");
    await userEvent.click(screen.getByRole("button", { name: "Filters" }));
    if (filters.speaker) await userEvent.selectOptions(screen.getByLabelText("Speaker"), filters.speaker);
    if (filters.from) await userEvent.type(screen.getByLabelText("From Date"), filters.from);
    if (filters.to) await userEvent.type(screen.getByLabelText("To Date"), filters.to);
    if (filters.category) await userEvent.type(screen.getByLabelText("Category"), filters.category);
    await userEvent.clear(queryInput());
    await userEvent.type(queryInput(), query);
    await userEvent.click(searchButton());
    await waitFor(() => expect(calls.filter((c) => !c.url.includes("/speakers"))).toHaveLength(2));
    const last = calls.filter((c) => !c.url.includes("/speakers")).at(-1)!;
    expect(last.url).toBe(`${BASE}/api/search${expected}`);
  });

  it.each([
    ["empty", ""],
    ["blanks alone", "   "],
  ])("an %s query disables the button and Enter asks nothing", async (_name, text) => {
    const calls = serve(reply([]));
    renderPage();
    if (text !== "") await userEvent.type(queryInput(), text);
    expect(searchButton()).toBeDisabled();
    await userEvent.type(queryInput(), "{Enter}");
    expect(calls).toHaveLength(0);
    expect(useAppStore.getState().searchQuery).toBe("");
  });

  it("changing or clearing filters does not search, and Clear filters shows only while one is set", async () => {
    const calls = serve(reply([]));
    renderPage();
    await userEvent.click(screen.getByRole("button", { name: "Filters" }));
    expect(screen.queryByRole("button", { name: "Clear filters" })).toBeNull();
    await userEvent.type(screen.getByLabelText("Category"), "Council");
    await userEvent.type(screen.getByLabelText("From Date"), "2025-01-02");
    await userEvent.click(screen.getByRole("button", { name: "Clear filters" }));
    expect(screen.getByLabelText("Category")).toHaveValue("");
    expect(screen.getByLabelText("From Date")).toHaveValue("");
    expect(screen.queryByRole("button", { name: "Clear filters" })).toBeNull();
    expect(calls).toHaveLength(0);
  });
});

describe("the hits", () => {
  it.each([
    ["a total of 1", 1, 1, "1 result found"],
    ["a total above the cards listed", 12, 120, "120 results found"],
    ["a total that disagrees with the cards", 3, 2, "2 results found"],
  ])("%s", async (_name, cards, total, line) => {
    serve(reply(Array.from({ length: cards }, () => makeSearchHit()), total));
    renderPage();
    await userEvent.type(queryInput(), "budget{Enter}");
    expect(await screen.findByText(line)).toBeVisible();
    expect(screen.getAllByTestId("search-hit")).toHaveLength(cards);
  });

  it("draws the cards near the view of 10,000 hits, and the last one once the page scrolls to it", async () => {
    const hits = Array.from({ length: 10_000 }, (_, i) => makeSearchHit({ document_id: `d${i}`, text: `hit ${i}`, segment_index: i }));
    useAppStore.setState({ searchQuery: "budget", searchResults: hits, searchTotal: hits.length });
    renderPage();
    const texts = () => screen.queryAllByTestId("search-hit").map((card) => card.children[1]?.textContent);
    expect(texts()[0]).toBe("hit 0");
    expect(texts().length).toBeLessThan(100);
    act(() => {
      document.documentElement.scrollTop = 10_000 * 200;
      fireEvent.scroll(document.documentElement);
    });
    expect(texts()).not.toContain("hit 0");
    expect(texts().at(-1)).toBe("hit 9999");
    await userEvent.click(screen.getAllByTestId("search-hit").at(-1)!);
    expect(screen.getByTestId("where")).toHaveTextContent("/editorial/d9999");
  });

  it("shows a card's name, pill, text, speaker and times, and opens its document", async () => {
    const hits = [
      makeSearchHit({ document_id: "doc 7", document_name: "Budget hearing", document_category: "Finance",
        text: "the levy rises", speaker: "Mayor", start: 3723, end: 3729.9 }),
      makeSearchHit({ document_name: "Works", text: "potholes", speaker: "Clerk", start: 5, end: 61.5 }),
    ];
    useAppStore.setState({ searchQuery: "budget", searchResults: hits, searchTotal: 2 });
    renderPage();
    expect(cardTexts()).toEqual([
      "Budget hearingFinancethe levy risesMayor1:02:03 - 1:02:09",
      "WorkspotholesClerk0:05 - 1:01",
    ]);
    expect(screen.getAllByTestId("hit-category")).toHaveLength(1);
    await userEvent.click(screen.getAllByTestId("search-hit")[0]);
    expect(screen.getByTestId("where")).toHaveTextContent("/editorial/doc%207");
  });

  it.each([
    ["nothing searched yet", "", "Enter a search query to find text across all transcripts"],
    ["a search without hits", "zebra", 'No results found for "zebra"'],
  ])("empty state for %s", (_name, searchQuery, text) => {
    renderPage({ searchQuery });
    expect(screen.getByText(text)).toBeVisible();
  });

  it("coming back shows the last query and its hits without asking again", async () => {
    const calls = serve(reply([makeSearchHit({ text: "bridge toll" })]));
    renderPage();
    await userEvent.type(queryInput(), " bridge {Enter}");
    await screen.findByText("bridge toll");
    await userEvent.click(screen.getByRole("link", { name: "leave" }));
    await userEvent.click(screen.getByRole("link", { name: "back to search" }));
    expect(queryInput()).toHaveValue(" bridge ");
    expect(screen.getByText("bridge toll")).toBeVisible();
    expect(calls.filter((c) => !c.url.includes("/speakers"))).toHaveLength(1);
  });
});

describe("failures", () => {
  it.each([
    ["the server's detail", () => jsonReply({ detail: "Index unavailable" }, 503), "Index unavailable"],
    ["the status without a detail", () => new Response("", { status: 500 }), "HTTP 500"],
    ["a failure without a message", () => Promise.reject(new Error("")), "Search failed"],
  ])("shows %s, keeps the previous hits and names the new query", async (_name, fail, text) => {
    const previous = [makeSearchHit({ text: "earlier hit" })];
    useAppStore.setState({ searchQuery: "earlier", searchResults: previous, searchTotal: 1 });
    fakeFetch(() => fail());
    renderPage();
    await userEvent.clear(queryInput());
    await userEvent.type(queryInput(), "newer{Enter}");
    expect(await screen.findByRole("alert")).toHaveTextContent(text);
    expect(screen.getByText("earlier hit")).toBeVisible();
    expect(useAppStore.getState()).toMatchObject({ searchQuery: "newer", searchResults: previous, searchTotal: 1 });
    expect(searchButton()).toBeEnabled();
  });

  it("a failed speaker load keeps the new hits, shows its message and is tried again next time", async () => {
    const speakers = vi
      .spyOn(apiClient, "searchSpeakers")
      .mockRejectedValueOnce(new Error("Speakers unavailable"))
      .mockResolvedValueOnce(["Clerk"]);
    vi.spyOn(apiClient, "search").mockResolvedValue(reply([makeSearchHit({ text: "new hit" })]));
    renderPage();
    await userEvent.type(queryInput(), "x{Enter}");
    expect(await screen.findByRole("alert")).toHaveTextContent("Speakers unavailable");
    expect(screen.getByText("new hit")).toBeVisible();
    await userEvent.click(searchButton());
    await waitFor(() => expect(speakers).toHaveBeenCalledTimes(2));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
    await userEvent.click(screen.getByRole("button", { name: "Filters" }));
    expect(screen.getByRole("option", { name: "Clerk" })).toBeInTheDocument();
  });
});

describe("speaker names", () => {
  it.each([
    ["a reply without the key", {}, 2],
    ["an empty list", { speakers: [] }, 2],
    ["names", { speakers: ["Mayor", "Clerk"] }, 1],
  ])("%s: no crash, and asked again only while none are known", async (_name, speakersReply, asks) => {
    const calls = serve(reply([makeSearchHit({ text: "found it" })]), speakersReply);
    renderPage();
    await userEvent.type(queryInput(), "a{Enter}");
    await screen.findByText("found it");
    await userEvent.click(searchButton());
    await waitFor(() => expect(calls.filter((c) => !c.url.includes("/speakers"))).toHaveLength(2));
    await waitFor(() => expect(screen.getByRole("button", { name: "Search" })).toBeEnabled());
    expect(calls.filter((c) => c.url.includes("/speakers"))).toHaveLength(asks);
    expect(screen.queryByRole("alert")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Filters" }));
    const names = (speakersReply as { speakers?: string[] }).speakers ?? [];
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(["All speakers", ...names]);
  });
});

describe("overlapping searches: the last one asked wins", () => {
  // Each row gives the order in which the two replies arrive, and whether they succeed.
  it.each([
    ["older reply arrives last", ["new", "old"], "ok"],
    ["newer reply arrives last", ["old", "new"], "ok"],
    ["older one fails after the newer succeeded", ["new", "old"], "old fails"],
  ])("%s", async (_name, order, outcome) => {
    const pending = { old: deferred<SearchReply>(), new: deferred<SearchReply>() };
    vi.spyOn(apiClient, "search").mockImplementation(({ q }) => (q === "old" ? pending.old : pending.new).promise);
    vi.spyOn(apiClient, "searchSpeakers").mockResolvedValue([]);
    renderPage();
    await userEvent.type(queryInput(), "old{Enter}");
    await userEvent.clear(queryInput());
    // Enter still starts a search while one runs; only the button is disabled.
    await userEvent.type(queryInput(), "new{Enter}");
    expect(apiClient.search).toHaveBeenCalledTimes(2);
    for (const which of order as ("old" | "new")[]) {
      await act(async () => {
        if (which === "old" && outcome === "old fails") pending.old.reject(new Error("stale failure"));
        else pending[which].resolve(reply([makeSearchHit({ text: `${which} hit` })], which === "old" ? 9 : 1));
      });
      if (which === "old" && order[0] === "old") {
        // The older reply alone changes nothing and the newer search still runs.
        expect(screen.queryByText("old hit")).toBeNull();
        expect(screen.getByTestId("search-spinner")).toBeInTheDocument();
      }
    }
    expect(cardTexts()).toHaveLength(1);
    expect(screen.getByText("new hit")).toBeVisible();
    expect(screen.getByText("1 result found")).toBeVisible();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.queryByTestId("search-spinner")).toBeNull();
    expect(useAppStore.getState()).toMatchObject({ searchQuery: "new", searchTotal: 1 });
  });

  it("a search left running by an earlier visit does not overwrite one started after coming back", async () => {
    const first = deferred<SearchReply>();
    const second = deferred<SearchReply>();
    vi.spyOn(apiClient, "search").mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    vi.spyOn(apiClient, "searchSpeakers").mockResolvedValue([]);
    renderPage();
    await userEvent.type(queryInput(), "before{Enter}");
    await userEvent.click(screen.getByRole("link", { name: "leave" }));
    await userEvent.click(screen.getByRole("link", { name: "back to search" }));
    await userEvent.clear(queryInput());
    await userEvent.type(queryInput(), "after{Enter}");
    await act(async () => second.resolve(reply([makeSearchHit({ text: "after hit" })])));
    await act(async () => first.resolve(reply([makeSearchHit({ text: "before hit" })])));
    expect(useAppStore.getState().searchResults.map((h) => h.text)).toEqual(["after hit"]);
    expect(screen.getByText("after hit")).toBeVisible();
  });
});
