import { act, fireEvent, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient } from "../api/ApiClient";
import type { AgendaItem, Attendee, Meeting } from "../api/types";
import { DELETE_MEETING_PROMPT } from "./MeetingDetailPage";
import { makeAgendaItem, makeAttendee, makeMeeting } from "../test/factories";
import { deferred } from "../test/deferred";
import { goTo } from "../test/routerProbes";
import { failing, fakeServer, heldReply, noContent } from "../test/fakeServer";
import { renderMeetingRoute } from "../test/renderMeetingRoute";
import { BASE } from "../test/fakeFetch";

beforeEach(() => {
  apiClient.configure(BASE);
  vi.spyOn(console, "error").mockImplementation(() => {});
});

/** The three requests of a full load for one meeting. */
function meetingRoutes(meeting: Meeting, attendees: Attendee[] = [], agenda: AgendaItem[] = []) {
  const path = `/api/meetings/${meeting.id}`;
  return {
    [`GET ${path}`]: meeting,
    [`GET ${path}/attendees`]: attendees,
    [`GET ${path}/agenda`]: agenda,
  };
}

async function openTab(name: RegExp | string) {
  await userEvent.click(await screen.findByRole("tab", { name }));
}

describe("details tab", () => {
  it.each([
    [
      { meeting_type: "special", body_name: "Council", location: "Hall A", scheduled_start: "2024-03-05T19:00:00",
        document_id: "d7", is_public: true },
      ["Type: Special", "Body: Council", "Location: Hall A", "Scheduled: 2024-03-05T19:00:00", "Document: d7", "Public: Yes"],
      true,
    ],
    [
      { meeting_type: "regular", is_public: false },
      ["Type: Regular", "Body: —", "Location: —", "Scheduled: —", "Document: Not linked", "Public: No"],
      false,
    ],
    [
      { meeting_type: "hearing", body_name: "", location: "", document_id: "", is_public: false },
      ["Type: Hearing", "Body: —", "Location: —", "Scheduled: —", "Document: Not linked", "Public: No"],
      false,
    ],
  ])("%j reads %j", async (fields, rows, linked) => {
    const meeting = makeMeeting({ id: "7", title: "Budget", ...fields } as Partial<Meeting>);
    fakeServer(meetingRoutes(meeting));
    renderMeetingRoute("/meetings/7");
    await screen.findByRole("heading", { name: "Budget" });
    const shown = [...document.querySelectorAll("dl > div")].map((row) => row.textContent);
    expect(shown).toEqual(rows);
    const link = screen.queryByRole("button", { name: "View linked document" });
    expect(link !== null).toBe(linked);
    if (link) {
      await userEvent.click(link);
      expect(screen.getByTestId("where")).toHaveTextContent("/editorial/d7");
    }
  });

  it("stays on the loading line when the first load fails in any of its three requests", async () => {
    const meeting = makeMeeting({ id: "7", title: "Budget" });
    for (const broken of ["GET /api/meetings/7", "GET /api/meetings/7/attendees", "GET /api/meetings/7/agenda"]) {
      const server = fakeServer({ ...meetingRoutes(meeting), [broken]: failing });
      const view = renderMeetingRoute("/meetings/7");
      await vi.waitFor(() => expect(server.calls).toHaveLength(3));
      await act(async () => {});
      expect(screen.getByText("Loading meeting...")).toBeVisible();
      expect(screen.queryByText("Budget")).toBeNull();
      view.unmount();
    }
  });
});

describe("header", () => {
  it.each([
    ["draft", "Publish", "POST /api/meetings/7/publish", "published"],
    ["published", "Unpublish", "POST /api/meetings/7/unpublish", "draft"],
  ])("a %s meeting offers %s, then reloads", async (status, button, request, after) => {
    const meeting = makeMeeting({ id: "7", status: status as "draft" });
    const server = fakeServer({ ...meetingRoutes(meeting), [request]: noContent });
    renderMeetingRoute("/meetings/7");
    await openTab(/Attendees/);
    server.table["GET /api/meetings/7"] = { ...meeting, status: after };
    await userEvent.click(screen.getByRole("button", { name: button }));
    expect(await screen.findByText(after)).toBeVisible();
    expect(server.sent().filter((key) => key === "GET /api/meetings/7")).toHaveLength(2);
    // The chosen tab survives the reload.
    expect(screen.getByRole("tab", { name: /Attendees/ })).toHaveAttribute("aria-selected", "true");
  });

  it("does not reload after a failed publish", async () => {
    const server = fakeServer({ ...meetingRoutes(makeMeeting({ id: "7" })), "POST /api/meetings/7/publish": failing });
    renderMeetingRoute("/meetings/7");
    await userEvent.click(await screen.findByRole("button", { name: "Publish" }));
    await vi.waitFor(() => expect(server.sent()).toContain("POST /api/meetings/7/publish"));
    expect(server.sent().filter((key) => key === "GET /api/meetings/7")).toHaveLength(1);
  });

  it.each([
    ["confirmed", true, ["DELETE /api/meetings/7"], "/meetings"],
    ["declined", false, [], "/meetings/7"],
  ])("delete %s", async (_name, answer, deletes, where) => {
    const server = fakeServer({ ...meetingRoutes(makeMeeting({ id: "7" })), "DELETE /api/meetings/7": noContent });
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(answer);
    renderMeetingRoute("/meetings/7");
    await userEvent.click(await screen.findByRole("button", { name: "Delete meeting" }));
    expect(confirm).toHaveBeenCalledWith(DELETE_MEETING_PROMPT);
    await vi.waitFor(() => expect(screen.getByTestId("where").textContent).toBe(where));
    expect(server.sent().filter((key) => key.startsWith("DELETE"))).toEqual(deletes);
  });
});

describe("attendees tab", () => {
  it.each([
    ["present", "bg-emerald-500/20 text-emerald-300"],
    ["absent", "bg-red-500/20 text-red-300"],
    ["late", "bg-surface-600 text-surface-400"],
    ["excused", "bg-surface-600 text-surface-400"],
    ["remote", "bg-surface-600 text-surface-400"],
    [undefined, "bg-surface-600 text-surface-400"],
  ])("attendance %s is coloured %s", async (attendance, classes) => {
    const ada = makeAttendee({ name: "Ada", role: "vice_chair", title: "Treasurer", attendance } as Partial<Attendee>);
    fakeServer(meetingRoutes(makeMeeting({ id: "7" }), [ada]));
    renderMeetingRoute("/meetings/7");
    await openTab("Attendees (1)");
    const row = screen.getByText("Ada").closest("li") as HTMLElement;
    const chips = row.querySelectorAll("span");
    expect([...chips].slice(0, 3).map((chip) => chip.textContent)).toEqual(["Ada", "Treasurer", "Vice Chair"]);
    expect(chips[3].textContent).toBe(attendance ?? "");
    expect(chips[3].className).toContain(classes);
  });

  it("adds with the role as chosen, clears the name and reloads the list", async () => {
    const ada = makeAttendee({ id: "a1", name: "Ada" });
    const server = fakeServer({ ...meetingRoutes(makeMeeting({ id: "7" })), "POST /api/meetings/7/attendees": ada });
    renderMeetingRoute("/meetings/7");
    await openTab("Attendees (0)");
    expect(screen.queryByRole("button", { name: "Take Roll Call" })).toBeNull();
    await userEvent.selectOptions(screen.getByLabelText("Attendee role"), "clerk");
    server.table["GET /api/meetings/7/attendees"] = [ada];
    await userEvent.type(screen.getByPlaceholderText("Attendee name..."), " Ada {Enter}");
    expect(await screen.findByRole("tab", { name: "Attendees (1)" })).toBeVisible();
    expect(server.bodies("POST /api/meetings/7/attendees")).toEqual([{ name: " Ada ", role: "clerk" }]);
    expect(screen.getByPlaceholderText("Attendee name...")).toHaveValue("");
    expect(screen.getByLabelText("Attendee role")).toHaveValue("clerk");
    await userEvent.click(screen.getByRole("button", { name: "Take Roll Call" }));
    expect(screen.getByTestId("where")).toHaveTextContent("/meetings/7/roll-call");
  });

  it.each([
    ["the Add button", async () => {
      const add = screen.getByRole("button", { name: "Add" });
      fireEvent.click(add);
      fireEvent.click(add);
    }],
    ["Enter", async () => {
      const box = screen.getByPlaceholderText("Attendee name...");
      fireEvent.keyDown(box, { key: "Enter" });
      fireEvent.keyDown(box, { key: "Enter" });
    }],
  ])("pressing %s twice while the add runs adds once", async (_name, pressTwice) => {
    const held = heldReply();
    const server = fakeServer({ ...meetingRoutes(makeMeeting({ id: "7" })), "POST /api/meetings/7/attendees": held.answer });
    renderMeetingRoute("/meetings/7");
    await openTab("Attendees (0)");
    await userEvent.type(screen.getByPlaceholderText("Attendee name..."), "Ada");
    await pressTwice();
    await act(async () => held.send(makeAttendee({ name: "Ada" })));
    expect(server.sent().filter((key) => key === "POST /api/meetings/7/attendees")).toHaveLength(1);
  });

  it("shows the added attendee when the reload after the add fails", async () => {
    const server = fakeServer({
      ...meetingRoutes(makeMeeting({ id: "7" }), [makeAttendee({ name: "Bea" })]),
      "POST /api/meetings/7/attendees": makeAttendee({ id: "a9", name: "Ada", role: "chair" }),
    });
    renderMeetingRoute("/meetings/7");
    await openTab("Attendees (1)");
    server.table["GET /api/meetings/7/attendees"] = failing;
    await userEvent.type(screen.getByPlaceholderText("Attendee name..."), "Ada{Enter}");
    expect(await screen.findByRole("tab", { name: "Attendees (2)" })).toBeVisible();
    expect(screen.getByText("Ada")).toBeVisible();
    expect(screen.getByPlaceholderText("Attendee name...")).toHaveValue("");
  });

  it.each([
    ["succeeds", noContent, ["Bea"]],
    ["fails", failing, ["Ada", "Bea"]],
  ])("a remove that %s leaves %j", async (_name, answer, names) => {
    const ada = makeAttendee({ id: "a 1", name: "Ada" });
    const server = fakeServer({
      ...meetingRoutes(makeMeeting({ id: "7" }), [ada, makeAttendee({ name: "Bea" })]),
      "DELETE /api/meetings/7/attendees/a%201": answer,
    });
    renderMeetingRoute("/meetings/7");
    await openTab("Attendees (2)");
    await userEvent.click(screen.getByRole("button", { name: "Remove Ada" }));
    await vi.waitFor(() => expect(server.sent()).toContain("DELETE /api/meetings/7/attendees/a%201"));
    await act(async () => {});
    expect(screen.getAllByRole("listitem").map((row) => row.querySelector("span")?.textContent)).toEqual(names);
    expect(server.sent().filter((key) => key === "GET /api/meetings/7/attendees")).toHaveLength(1);
  });
});

describe("agenda tab", () => {
  it.each([
    [{ item_number: "3a" }, "3a"],
    [{ item_number: 4 }, "4"],
    [{ item_number: 0 }, "2"],
    [{ item_number: "" }, "2"],
    [{}, "2"],
  ])("%j is numbered %s in second place", async (fields, number) => {
    const items = [makeAgendaItem(), makeAgendaItem({ title: "Zoning", item_type: "public_comment", ...fields })];
    fakeServer(meetingRoutes(makeMeeting({ id: "7" }), [], items));
    renderMeetingRoute("/meetings/7");
    await openTab("Agenda (2)");
    const row = screen.getByText("Zoning").closest("li") as HTMLElement;
    expect([...row.querySelectorAll("span")].map((span) => span.textContent)).toEqual([number, "Zoning", "public_comment"]);
  });

  it("sends the number of listed items as the sort order, after a delete too", async () => {
    const items = [makeAgendaItem({ id: "i1", title: "One" }), makeAgendaItem({ title: "Two" }), makeAgendaItem({ title: "Three" })];
    const server = fakeServer({
      ...meetingRoutes(makeMeeting({ id: "7" }), [], items),
      "DELETE /api/meetings/7/agenda/i1": noContent,
      "POST /api/meetings/7/agenda": makeAgendaItem({ title: "Four" }),
    });
    renderMeetingRoute("/meetings/7");
    await openTab("Agenda (3)");
    await userEvent.click(screen.getByRole("button", { name: "Delete One" }));
    await screen.findByRole("tab", { name: "Agenda (2)" });
    await userEvent.selectOptions(screen.getByLabelText("Agenda item type"), "action");
    await userEvent.type(screen.getByPlaceholderText("Agenda item title..."), "Four{Enter}");
    await vi.waitFor(() =>
      expect(server.bodies("POST /api/meetings/7/agenda")).toEqual([{ title: "Four", item_type: "action", sort_order: 2 }]),
    );
  });

  it("adds once from a double click and shows the item when the reload fails", async () => {
    const held = heldReply();
    const server = fakeServer({ ...meetingRoutes(makeMeeting({ id: "7" })), "POST /api/meetings/7/agenda": held.answer });
    renderMeetingRoute("/meetings/7");
    await openTab("Agenda (0)");
    server.table["GET /api/meetings/7/agenda"] = failing;
    await userEvent.type(screen.getByPlaceholderText("Agenda item title..."), "Budget");
    await userEvent.dblClick(screen.getByRole("button", { name: "Add" }));
    await act(async () => held.send(makeAgendaItem({ id: "i5", title: "Budget" })));
    expect(await screen.findByRole("tab", { name: "Agenda (1)" })).toBeVisible();
    expect(server.bodies("POST /api/meetings/7/agenda")).toEqual([{ title: "Budget", item_type: "discussion", sort_order: 0 }]);
  });

  it.each(["", "   "])("title %j adds nothing", async (title) => {
    const server = fakeServer(meetingRoutes(makeMeeting({ id: "7" })));
    renderMeetingRoute("/meetings/7");
    await openTab("Agenda (0)");
    if (title !== "") await userEvent.type(screen.getByPlaceholderText("Agenda item title..."), title);
    await userEvent.click(screen.getByRole("button", { name: "Add" }));
    await userEvent.type(screen.getByPlaceholderText("Agenda item title..."), "{Enter}");
    expect(server.sent().filter((key) => key.startsWith("POST"))).toEqual([]);
  });
});

describe("moving to another meeting", () => {
  it("drops the previous meeting at once, also when the new one fails to load", async () => {
    const server = fakeServer({
      ...meetingRoutes(makeMeeting({ id: "1", title: "First" }), [makeAttendee({ name: "Ada" })]),
      "GET /api/meetings/2": failing,
      "GET /api/meetings/2/attendees": [],
      "GET /api/meetings/2/agenda": [],
    });
    renderMeetingRoute("/meetings/1");
    await screen.findByRole("heading", { name: "First" });
    await act(async () => goTo("/meetings/2"));
    expect(screen.queryByText("First")).toBeNull();
    expect(screen.queryByRole("button", { name: "Delete meeting" })).toBeNull();
    await vi.waitFor(() => expect(server.sent()).toContain("GET /api/meetings/2"));
    await act(async () => {});
    expect(screen.getByText("Loading meeting...")).toBeVisible();
    expect(screen.queryByText("First")).toBeNull();
  });

  it("sends no delete when the confirmation is answered after the route moved on", async () => {
    const answer = deferred<boolean>();
    vi.spyOn(window, "confirm").mockReturnValue(answer.promise as unknown as boolean);
    const server = fakeServer({
      ...meetingRoutes(makeMeeting({ id: "1", title: "First" })),
      ...meetingRoutes(makeMeeting({ id: "2", title: "Second" })),
      "DELETE /api/meetings/1": noContent,
      "DELETE /api/meetings/2": noContent,
    });
    renderMeetingRoute("/meetings/1");
    await userEvent.click(await screen.findByRole("button", { name: "Delete meeting" }));
    await act(async () => goTo("/meetings/2"));
    await screen.findByRole("heading", { name: "Second" });
    await act(async () => answer.resolve(true));
    expect(server.sent().filter((key) => key.startsWith("DELETE"))).toEqual([]);
    expect(screen.getByTestId("where")).toHaveTextContent("/meetings/2");
  });

  it("never shows a late reply for the meeting left behind", async () => {
    const late = heldReply();
    fakeServer({
      ...meetingRoutes(makeMeeting({ id: "1", title: "First" })),
      "GET /api/meetings/1": late.answer,
      ...meetingRoutes(makeMeeting({ id: "2", title: "Second" })),
    });
    renderMeetingRoute("/meetings/1");
    await act(async () => goTo("/meetings/2"));
    await screen.findByRole("heading", { name: "Second" });
    await act(async () => late.send(makeMeeting({ id: "1", title: "First" })));
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Second");
    expect(within(document.body).queryByText("First")).toBeNull();
  });
});
