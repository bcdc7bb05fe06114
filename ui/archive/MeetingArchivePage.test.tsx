import { act, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient } from "../api/ApiClient";
import type { ArchiveMeetingList, ArchiveSearchHit } from "../api/operations/archive";
import type { Meeting } from "../api/types";
import { makeArchiveHit, makePublishedMeeting } from "../test/factories";
import { deferred } from "../test/deferred";
import { ArchiveRoutes } from "../test/ArchiveRoutes";
import { fakeFetch, jsonReply, type FetchCall } from "../test/fakeFetch";
import { renderWithStore } from "../test/renderWithStore";

const BASE = "http://127.0.0.1:8765";

interface Replies {
  meetings?: (call: FetchCall) => Response | Promise<Response>;
  bodies?: unknown;
  search?: unknown;
}

/** Answers the archive's three endpoints; every URL asked is recorded. */
function serve({ meetings = () => jsonReply({ meetings: [], total: 0 }), bodies = { bodies: [] }, search = { results: [] } }: Replies = {}) {
  return fakeFetch((call) => {
    const path = call.url.slice(BASE.length);
    if (path.startsWith("/api/archive/meetings")) return meetings(call);
    if (path.startsWith("/api/archive/bodies")) return jsonReply(bodies);
    if (path.startsWith("/api/archive/search")) return jsonReply(search);
    return jsonReply({ detail: "Not Found" }, 404);
  });
}

function meetingCalls(calls: FetchCall[]) {
  return calls.filter((c) => c.url.startsWith(`${BASE}/api/archive/meetings`)).map((c) => c.url.slice(BASE.length));
}

function list(meetings: Meeting[]): ArchiveMeetingList {
  return { meetings, total: meetings.length };
}

function renderPage() {
  return renderWithStore(<ArchiveRoutes />, { route: "/archive" });
}

function period() {
  return screen.getByTestId("archive-period").textContent;
}

async function searchFor(text: string) {
  const input = screen.getByRole("textbox", { name: "Search archive" });
  await userEvent.clear(input);
  if (text !== "") await userEvent.type(input, text);
  await userEvent.click(screen.getByRole("button", { name: "Search" }));
}

beforeEach(() => {
  apiClient.configure(BASE);
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(2025, 2, 15, 12, 0, 0));
});

describe("month view", () => {
  it.each([
    ["back across a year", new Date(2025, 0, 10), "<", "Dec 2024", "?year=2024&month=12"],
    ["forward across a year", new Date(2024, 11, 31), ">", "Jan 2025", "?year=2025&month=1"],
    ["back within a year", new Date(2025, 2, 1), "<", "Feb 2025", "?year=2025&month=2"],
    ["forward within a year", new Date(2025, 2, 1), ">", "Apr 2025", "?year=2025&month=4"],
  ])("steps %s with one load per step", async (_name, now, button, label, query) => {
    vi.setSystemTime(now);
    const calls = serve();
    renderPage();
    await waitFor(() => expect(meetingCalls(calls)).toHaveLength(1));
    await userEvent.click(screen.getByRole("button", { name: button === "<" ? "Previous month" : "Next month" }));
    expect(period()).toBe(label);
    await waitFor(() => expect(meetingCalls(calls)).toHaveLength(2));
    expect(meetingCalls(calls)[1]).toBe(`/api/archive/meetings${query}`);
  });

  it("opens at the current month and lists the reply's meetings, each opening its viewer", async () => {
    serve({
      meetings: () =>
        jsonReply(
          list([
            makePublishedMeeting({ id: "7", title: "Budget session", meeting_type: "committee", body_name: "Finance", scheduled_start: "2025-03-04T18:30:00" }),
            makePublishedMeeting({ id: "8", title: "Open forum", meeting_type: "hearing", body_name: undefined, scheduled_start: undefined }),
          ]),
        ),
    });
    renderPage();
    expect(period()).toBe("Mar 2025");
    expect(screen.getByTestId("archive-loading")).toBeInTheDocument();
    await screen.findByText("Budget session");
    expect(screen.getAllByTestId("archive-meeting").map((c) => c.textContent)).toEqual([
      "Budget sessionFinanceCommittee2025-03-04",
      "Open forumHearing",
    ]);
    await userEvent.click(screen.getAllByTestId("archive-meeting")[1]);
    expect(screen.getByTestId("where")).toHaveTextContent("/archive/8");
  });

  it.each([
    ["a failed first load", () => jsonReply({ detail: "down" }, 500)],
    ["an empty month", () => jsonReply(list([]))],
  ])("%s shows the empty message", async (_name, meetings) => {
    serve({ meetings });
    renderPage();
    expect(await screen.findByText("No published meetings for this period.")).toBeVisible();
    expect(screen.queryByTestId("archive-loading")).toBeNull();
  });

  it("a failed load keeps the previous month's list", async () => {
    let first = true;
    serve({
      meetings: () => {
        if (!first) return jsonReply({ detail: "down" }, 500);
        first = false;
        return jsonReply(list([makePublishedMeeting({ title: "Kept meeting" })]));
      },
    });
    renderPage();
    await screen.findByText("Kept meeting");
    await userEvent.click(screen.getByRole("button", { name: "Next month" }));
    await waitFor(() => expect(screen.queryByTestId("archive-loading")).toBeNull());
    expect(screen.getByText("Kept meeting")).toBeVisible();
  });
});

describe("governing bodies", () => {
  it.each([
    ["a reply without the key", {}],
    ["an empty list", { bodies: [] }],
    ["a failed load", null],
  ])("%s shows no body choice anywhere and nothing breaks", async (_name, bodies) => {
    const meetings = () => jsonReply(list([makePublishedMeeting({ title: "Still shown" })]));
    const calls =
      bodies === null
        ? fakeFetch((c) => (c.url.includes("/bodies") ? jsonReply({ detail: "down" }, 500) : meetings()))
        : serve({ bodies, meetings });
    renderPage();
    expect(await screen.findByText("Still shown")).toBeVisible();
    await waitFor(() => expect(calls.some((c) => c.url.includes("/bodies"))).toBe(true));
    await userEvent.click(screen.getByRole("button", { name: "Filters" }));
    expect(screen.queryByRole("combobox")).toBeNull();
    expect(screen.queryByRole("option", { name: "All bodies" })).toBeNull();
  });

  it("the month view's body choice filters the list and reloads; the search bar's choice is its own", async () => {
    const calls = serve({ bodies: { bodies: ["City Council", "Planning Board"] } });
    renderPage();
    const choice = await screen.findByRole("combobox", { name: "Body" });
    expect(Array.from(choice.querySelectorAll("option")).map((o) => o.textContent)).toEqual(["All bodies", "City Council", "Planning Board"]);
    await userEvent.selectOptions(choice, "Planning Board");
    await waitFor(() => expect(meetingCalls(calls)).toHaveLength(2));
    expect(meetingCalls(calls)[1]).toBe("/api/archive/meetings?body_name=Planning+Board&year=2025&month=3");
    await waitFor(() => expect(calls.filter((c) => c.url.includes("/bodies"))).toHaveLength(2));
    await userEvent.click(screen.getByRole("button", { name: "Filters" }));
    expect(screen.getByRole("combobox", { name: "Search body" })).toHaveValue("");
  });
});

describe("overlapping month loads: the last one asked wins", () => {
  it.each([
    ["older reply arrives last", ["may", "apr"]],
    ["replies in order", ["apr", "may"]],
  ])("%s", async (_name, arrival) => {
    const pending: Record<string, ReturnType<typeof deferred<ArchiveMeetingList>>> = {
      mar: deferred(),
      apr: deferred(),
      may: deferred(),
    };
    const load = vi.spyOn(apiClient, "listArchiveMeetings").mockImplementation((filter = {}) => {
      return pending[["", "", "", "mar", "apr", "may"][filter.month ?? 0]].promise;
    });
    vi.spyOn(apiClient, "listArchiveBodies").mockResolvedValue([]);
    renderPage();
    await userEvent.click(screen.getByRole("button", { name: "Next month" }));
    await userEvent.click(screen.getByRole("button", { name: "Next month" }));
    expect(load).toHaveBeenCalledTimes(3);
    await act(async () => pending.mar.resolve(list([makePublishedMeeting({ title: "March meeting" })])));
    let newestArrived = false;
    for (const month of arrival) {
      await act(async () => pending[month].resolve(list([makePublishedMeeting({ title: `${month} meeting` })])));
      newestArrived ||= month === "may";
      // The spinner stays until the newest load ends; an older reply never shows.
      if (!newestArrived) expect(screen.getByTestId("archive-loading")).toBeInTheDocument();
      expect(screen.queryByText("apr meeting")).toBeNull();
    }
    expect(period()).toBe("May 2025");
    expect(screen.queryByTestId("archive-loading")).toBeNull();
    expect(screen.getAllByTestId("archive-meeting").map((c) => c.textContent)).toEqual([
      expect.stringContaining("may meeting"),
    ]);
  });
});

describe("archive search", () => {
  it.each([
    ["no hits", "0 results", []],
    ["one hit", "1 result", [makeArchiveHit()]],
    ["two hits", "2 results", [makeArchiveHit(), makeArchiveHit()]],
  ])("%s gives the count %s and Clear search", async (_name, count, results) => {
    serve({ search: { results } });
    renderPage();
    await searchFor("levy");
    expect(await screen.findByText(count)).toBeVisible();
    expect(screen.getByRole("button", { name: "Clear search" })).toBeVisible();
    expect(screen.queryByTestId("archive-period")).toBeNull();
  });

  it.each([
    [3725, "Mayor | 62:05"],
    [75.9, "Mayor | 1:15"],
    [59.9, "Mayor | 0:59"],
  ])("a hit at %s seconds shows %s and opens its document in the viewer", async (start, line) => {
    serve({ search: { results: [makeArchiveHit({ document_id: "doc-4", document_name: "Budget", text: "the levy", speaker: "Mayor", start })] } });
    renderPage();
    await searchFor("levy");
    const card = await screen.findByTestId("archive-hit");
    expect(card).toHaveTextContent(`Budgetthe levy${line}`);
    await userEvent.click(card);
    expect(screen.getByTestId("where")).toHaveTextContent("/archive/doc-4");
  });

  it("sends the query as typed with the filter keys given, in the wire's order", async () => {
    const calls = serve({ bodies: { bodies: ["City Council"] } });
    renderPage();
    await screen.findByRole("combobox", { name: "Body" });
    await userEvent.click(screen.getByRole("button", { name: "Filters" }));
    await userEvent.selectOptions(screen.getByRole("combobox", { name: "Search body" }), "City Council");
    await userEvent.type(screen.getByLabelText("To date"), "2025-03-31");
    await userEvent.type(screen.getByRole("textbox", { name: "Search archive" }), " road  repair {Enter}");
    await waitFor(() => expect(calls.some((c) => c.url.includes("/api/archive/search"))).toBe(true));
    expect(calls.find((c) => c.url.includes("/api/archive/search"))!.url).toBe(
      `${BASE}/api/archive/search?q=+road++repair+&body_name=City+Council&date_to=2025-03-31`,
    );
  });

  it("Clear search and a blank query return to the month view and keep the search text", async () => {
    serve({ search: { results: [makeArchiveHit()] } });
    renderPage();
    await searchFor("levy");
    await screen.findByText("1 result");
    await userEvent.click(screen.getByRole("button", { name: "Clear search" }));
    expect(period()).toBe("Mar 2025");
    expect(screen.getByRole("textbox", { name: "Search archive" })).toHaveValue("levy");
    await searchFor("levy");
    await screen.findByText("1 result");
    await searchFor("   ");
    expect(period()).toBe("Mar 2025");
  });

  it("a failed search changes nothing and says nothing", async () => {
    fakeFetch((c) => (c.url.includes("/search") ? jsonReply({ detail: "broken" }, 500) : jsonReply({ meetings: [], bodies: [] })));
    renderPage();
    await searchFor("levy");
    await screen.findByText("No published meetings for this period.");
    expect(screen.queryByText("broken")).toBeNull();
    expect(period()).toBe("Mar 2025");
  });

  // A reply that arrives after a newer search, or after search mode was left, is dropped.
  it.each([
    ["an older search's reply arriving last", "newer"],
    ["a reply arriving after Clear search", "clear"],
    ["a reply arriving after a blank query", "blank"],
  ])("%s changes nothing", async (_name, then) => {
    type Reply = { results: ArchiveSearchHit[] };
    const pending: Record<string, ReturnType<typeof deferred<Reply>>> = { first: deferred(), old: deferred(), newer: deferred() };
    vi.spyOn(apiClient, "listArchiveMeetings").mockResolvedValue(list([]));
    vi.spyOn(apiClient, "listArchiveBodies").mockResolvedValue([]);
    vi.spyOn(apiClient, "searchArchive").mockImplementation((q) => pending[q].promise);
    renderPage();
    await searchFor("first");
    await act(async () => pending.first.resolve({ results: [] }));
    expect(screen.getByText("0 results")).toBeVisible();
    await searchFor("old");
    if (then === "newer") {
      await searchFor("newer");
      await act(async () => pending.newer.resolve({ results: [makeArchiveHit({ text: "newer hit" })] }));
    } else if (then === "clear") {
      await userEvent.click(screen.getByRole("button", { name: "Clear search" }));
    } else {
      await searchFor(" ");
    }
    await act(async () => pending.old.resolve({ results: [makeArchiveHit({ text: "old hit" })] }));
    expect(screen.queryByText("old hit")).toBeNull();
    if (then === "newer") expect(screen.getByText("newer hit")).toBeVisible();
    else expect(period()).toBe("Mar 2025");
  });
});
