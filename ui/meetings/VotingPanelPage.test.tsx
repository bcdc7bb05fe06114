import { act, fireEvent, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient } from "../api/ApiClient";
import type { Motion } from "../api/operations/meetings";
import type { Attendee } from "../api/types";
import { makeAgendaItem, makeAttendee, makeMotion } from "../test/factories";
import { failing, fakeServer, heldReply, noContent } from "../test/fakeServer";
import { renderMeetingRoute } from "../test/renderMeetingRoute";
import { BASE } from "../test/fakeFetch";

beforeEach(() => {
  apiClient.configure(BASE);
  vi.spyOn(console, "error").mockImplementation(() => {});
});

const ADA = makeAttendee({ id: "1", name: "Ada", attendance: "present" });
const BEA = makeAttendee({ id: "2", name: "Bea", attendance: "late" });
const CY = makeAttendee({ id: "3", name: "Cy", attendance: "remote" });

function panelRoutes(attendees: Attendee[], motions: Motion[], extra: Record<string, unknown> = {}) {
  return {
    "GET /api/meetings/7/attendees": attendees,
    "GET /api/meetings/7/motions": motions,
    "GET /api/meetings/7/agenda": [],
    ...extra,
  };
}

function voteButton(name: string, choice: string) {
  return within(screen.getByRole("group", { name: `Vote of ${name}` })).getByRole("button", { name: choice });
}

function chosen(name: string) {
  return within(screen.getByRole("group", { name: `Vote of ${name}` }))
    .getAllByRole("button")
    .filter((button) => button.getAttribute("aria-pressed") === "true")
    .map((button) => button.textContent);
}

function tallies() {
  return ["Yea", "Nay", "Abstain"].map((label) => screen.getByText(new RegExp(`^${label}: `)).textContent);
}

async function selectMotion(text: string) {
  await userEvent.click(await screen.findByRole("button", { name: new RegExp(text) }));
}

describe("voters", () => {
  it.each([
    [["present", "late", "remote"], ["V1", "V2", "V3"]],
    [["absent", "excused", undefined, "present"], ["V4"]],
    [["absent", undefined], []],
  ] as const)("stored attendance %j makes voters of %j", async (states, voters) => {
    const attendees = states.map((attendance, index) =>
      makeAttendee({ id: `v${index + 1}`, name: `V${index + 1}`, attendance }),
    );
    fakeServer(panelRoutes(attendees, [makeMotion({ id: "m1", motion_text: "Adopt" })], { "GET /api/meetings/7/motions/m1/votes": [] }));
    renderMeetingRoute("/meetings/7/voting");
    await selectMotion("Adopt");
    await screen.findByRole("heading", { name: "Votes" });
    await act(async () => {});
    const groups = screen.queryAllByRole("group").map((group) => group.getAttribute("aria-label"));
    expect(groups).toEqual(voters.map((name) => `Vote of ${name}`));
  });
});

describe("motion list", () => {
  it.each([
    [{ status: "passed", moved_by: "Ada" }, "Passed by Ada"],
    [{ status: "failed" }, "Failed"],
    [{ status: "tabled", moved_by: "" }, "Tabled"],
  ])("%j reads %s", async (fields, line) => {
    fakeServer(panelRoutes([], [makeMotion({ motion_text: "Adopt the budget", ...fields })]));
    renderMeetingRoute("/meetings/7/voting");
    const button = await screen.findByRole("button", { name: /Adopt the budget/ });
    expect(button.lastElementChild?.textContent).toBe(line);
  });

  it("shows the prompt until a motion is selected", async () => {
    fakeServer(panelRoutes([ADA], [makeMotion({ id: "m1", motion_text: "Adopt" })], { "GET /api/meetings/7/motions/m1/votes": [] }));
    renderMeetingRoute("/meetings/7/voting");
    expect(await screen.findByText("Select or create a motion to record votes")).toBeVisible();
    await selectMotion("Adopt");
    expect(screen.queryByText("Select or create a motion to record votes")).toBeNull();
    expect(screen.getByRole("button", { name: /Adopt/ }).className).toContain("bg-primary-600/20 border border-primary-500 text-primary-300");
  });
});

describe("tallies and recording", () => {
  it.each([
    [[{ attendee_id: "1", vote: "yea" }, { attendee_id: "2", vote: "nay" }, { attendee_id: "3", vote: "yea" }],
      ["Yea: 2", "Nay: 1", "Abstain: 0"]],
    [[{ attendee_id: "1", vote: "recused" }, { attendee_id: "2", vote: "abstain" }], ["Yea: 0", "Nay: 0", "Abstain: 1"]],
    // A stored vote of someone who is not a voter still counts.
    [[{ attendee_id: "99", vote: "nay" }, { attendee_id: "1", vote: "nay" }], ["Yea: 0", "Nay: 2", "Abstain: 0"]],
    [[{ attendee_id: "1", vote: "maybe" }], ["Yea: 0", "Nay: 0", "Abstain: 0"]],
    [[], ["Yea: 0", "Nay: 0", "Abstain: 0"]],
  ])("stored votes %j count %j and are sent back unchanged", async (votes, counts) => {
    const server = fakeServer(
      panelRoutes([ADA, BEA, CY], [makeMotion({ id: "m1", motion_text: "Adopt" })], {
        "GET /api/meetings/7/motions/m1/votes": votes,
        "POST /api/meetings/7/motions/m1/votes/bulk": noContent,
      }),
    );
    renderMeetingRoute("/meetings/7/voting");
    await selectMotion("Adopt");
    await vi.waitFor(() => expect(screen.getByRole("button", { name: "Record Votes" })).toBeEnabled());
    expect(tallies()).toEqual(counts);
    await userEvent.click(screen.getByRole("button", { name: "Record Votes" }));
    await vi.waitFor(() => expect(server.bodies("POST /api/meetings/7/motions/m1/votes/bulk")).toHaveLength(1));
    expect(server.bodies("POST /api/meetings/7/motions/m1/votes/bulk")[0]).toEqual(expect.arrayContaining(votes));
    expect(server.bodies("POST /api/meetings/7/motions/m1/votes/bulk")[0]).toHaveLength(votes.length);
  });

  it("records the choices made and shows the status the server gives", async () => {
    const motion = makeMotion({ id: "m1", motion_text: "Adopt" });
    const server = fakeServer(
      panelRoutes([ADA, BEA, CY], [motion], {
        "GET /api/meetings/7/motions/m1/votes": [],
        "POST /api/meetings/7/motions/m1/votes/bulk": { recorded: 2 },
      }),
    );
    renderMeetingRoute("/meetings/7/voting");
    await selectMotion("Adopt");
    await vi.waitFor(() => expect(voteButton("Ada", "Yea")).toBeEnabled());
    await userEvent.click(voteButton("Ada", "Yea"));
    await userEvent.click(voteButton("Bea", "Nay"));
    await userEvent.click(voteButton("Bea", "Recused"));
    await userEvent.click(voteButton("Bea", "Recused"));
    expect(chosen("Bea")).toEqual(["Recused"]);
    expect(voteButton("Bea", "Recused").className).toContain("bg-purple-600 text-white");
    expect(tallies()).toEqual(["Yea: 1", "Nay: 0", "Abstain: 0"]);
    server.table["GET /api/meetings/7/motions"] = [{ ...motion, status: "passed" }];
    await userEvent.click(screen.getByRole("button", { name: "Record Votes" }));
    expect(await screen.findByText("Passed")).toBeVisible();
    expect(server.bodies("POST /api/meetings/7/motions/m1/votes/bulk")).toEqual([
      [{ attendee_id: "1", vote: "yea" }, { attendee_id: "2", vote: "recused" }],
    ]);
    // The selection and the choices stay after the reload.
    expect(chosen("Ada")).toEqual(["Yea"]);
  });

  it("keeps the earlier status when the reload after recording fails", async () => {
    const server = fakeServer(
      panelRoutes([ADA], [makeMotion({ id: "m1", motion_text: "Adopt" })], {
        "GET /api/meetings/7/motions/m1/votes": [{ attendee_id: "1", vote: "yea" }],
        "POST /api/meetings/7/motions/m1/votes/bulk": noContent,
      }),
    );
    renderMeetingRoute("/meetings/7/voting");
    await selectMotion("Adopt");
    await vi.waitFor(() => expect(screen.getByRole("button", { name: "Record Votes" })).toBeEnabled());
    server.table["GET /api/meetings/7/motions"] = failing;
    await userEvent.click(screen.getByRole("button", { name: "Record Votes" }));
    await vi.waitFor(() => expect(server.sent().filter((key) => key === "GET /api/meetings/7/motions")).toHaveLength(2));
    expect(screen.getByText("Pending")).toBeVisible();
    expect(screen.getByRole("button", { name: "Record Votes" })).toBeEnabled();
  });
});

describe("votes stay with their motion", () => {
  it("holds Record Votes until the selected motion's votes are on screen", async () => {
    const votesOfB = heldReply();
    const server = fakeServer(
      panelRoutes([ADA], [makeMotion({ id: "a", motion_text: "Alpha" }), makeMotion({ id: "b", motion_text: "Beta" })], {
        "GET /api/meetings/7/motions/a/votes": [{ attendee_id: "1", vote: "yea" }],
        "GET /api/meetings/7/motions/b/votes": votesOfB.answer,
        "POST /api/meetings/7/motions/a/votes/bulk": noContent,
        "POST /api/meetings/7/motions/b/votes/bulk": noContent,
      }),
    );
    renderMeetingRoute("/meetings/7/voting");
    await selectMotion("Alpha");
    await vi.waitFor(() => expect(chosen("Ada")).toEqual(["Yea"]));
    await selectMotion("Beta");
    const record = screen.getByRole("button", { name: "Record Votes" });
    expect(record).toBeDisabled();
    fireEvent.click(record);
    expect(chosen("Ada")).toEqual([]);
    await act(async () => votesOfB.send([{ attendee_id: "1", vote: "nay" }]));
    expect(chosen("Ada")).toEqual(["Nay"]);
    await userEvent.click(record);
    await vi.waitFor(() => expect(server.sent()).toContain("POST /api/meetings/7/motions/b/votes/bulk"));
    expect(server.bodies("POST /api/meetings/7/motions/b/votes/bulk")).toEqual([[{ attendee_id: "1", vote: "nay" }]]);
    expect(server.sent()).not.toContain("POST /api/meetings/7/motions/a/votes/bulk");
  });

  it("ignores the votes of a motion that is no longer selected", async () => {
    const votesOfA = heldReply();
    const server = fakeServer(
      panelRoutes([ADA, BEA], [makeMotion({ id: "a", motion_text: "Alpha" }), makeMotion({ id: "b", motion_text: "Beta" })], {
        "GET /api/meetings/7/motions/a/votes": votesOfA.answer,
        "GET /api/meetings/7/motions/b/votes": [{ attendee_id: "2", vote: "abstain" }],
        "POST /api/meetings/7/motions/b/votes/bulk": noContent,
      }),
    );
    renderMeetingRoute("/meetings/7/voting");
    await selectMotion("Alpha");
    await selectMotion("Beta");
    await vi.waitFor(() => expect(chosen("Bea")).toEqual(["Abstain"]));
    await act(async () => votesOfA.send([{ attendee_id: "1", vote: "yea" }, { attendee_id: "2", vote: "yea" }]));
    expect(chosen("Ada")).toEqual([]);
    expect(chosen("Bea")).toEqual(["Abstain"]);
    await userEvent.click(screen.getByRole("button", { name: "Record Votes" }));
    await vi.waitFor(() =>
      expect(server.bodies("POST /api/meetings/7/motions/b/votes/bulk")).toEqual([[{ attendee_id: "2", vote: "abstain" }]]),
    );
  });

  it("keeps recording held after the votes of the selected motion fail to load", async () => {
    fakeServer(
      panelRoutes([ADA], [makeMotion({ id: "a", motion_text: "Alpha" }), makeMotion({ id: "b", motion_text: "Beta" })], {
        "GET /api/meetings/7/motions/a/votes": [{ attendee_id: "1", vote: "yea" }],
        "GET /api/meetings/7/motions/b/votes": failing,
      }),
    );
    renderMeetingRoute("/meetings/7/voting");
    await selectMotion("Alpha");
    await vi.waitFor(() => expect(chosen("Ada")).toEqual(["Yea"]));
    await selectMotion("Beta");
    await act(async () => {});
    expect(screen.getByRole("button", { name: "Record Votes" })).toBeDisabled();
    expect(chosen("Ada")).toEqual([]);
  });
});

describe("creating a motion", () => {
  it.each([
    [{ text: "Adopt", agenda: "", moved: "", seconded: "" }, { motion_text: "Adopt" }],
    [{ text: " Adopt ", agenda: "i2", moved: "Ada", seconded: "" }, { motion_text: " Adopt ", agenda_item_id: "i2", moved_by: "Ada" }],
    [{ text: "Adopt", agenda: "", moved: "", seconded: "Bea" }, { motion_text: "Adopt", seconded_by: "Bea" }],
  ])("%j sends %j", async (form, body) => {
    const server = fakeServer({
      ...panelRoutes([ADA], []),
      "GET /api/meetings/7/agenda": [makeAgendaItem({ id: "i1", title: "One" }), makeAgendaItem({ id: "i2", title: "Two" })],
      "POST /api/meetings/7/motions": makeMotion({ id: "new", motion_text: form.text }),
    });
    renderMeetingRoute("/meetings/7/voting");
    await screen.findByRole("option", { name: "Two" });
    await userEvent.type(screen.getByPlaceholderText("Motion text..."), form.text);
    if (form.agenda) await userEvent.selectOptions(screen.getByLabelText("Agenda item"), form.agenda);
    if (form.moved) await userEvent.type(screen.getByPlaceholderText("Moved by"), form.moved);
    if (form.seconded) await userEvent.type(screen.getByPlaceholderText("Seconded by"), form.seconded);
    await userEvent.click(screen.getByRole("button", { name: "Create Motion" }));
    await vi.waitFor(() => expect(server.bodies("POST /api/meetings/7/motions")).toEqual([body]));
    // The new motion is selected with no choices, the texts cleared and the agenda choice kept.
    await vi.waitFor(() => expect(screen.getByPlaceholderText("Motion text...")).toHaveValue(""));
    expect(screen.getByPlaceholderText("Moved by")).toHaveValue("");
    expect(screen.getByLabelText("Agenda item")).toHaveValue(form.agenda);
    expect(chosen("Ada")).toEqual([]);
    expect(server.sent().filter((key) => key.includes("/votes"))).toEqual([]);
  });

  it("creates once from a double click and records the new motion's votes only", async () => {
    const created = heldReply();
    const server = fakeServer({
      ...panelRoutes([ADA], [makeMotion({ id: "a", motion_text: "Alpha" })]),
      "GET /api/meetings/7/motions/a/votes": [{ attendee_id: "1", vote: "yea" }],
      "POST /api/meetings/7/motions": created.answer,
      "POST /api/meetings/7/motions/new/votes/bulk": noContent,
    });
    renderMeetingRoute("/meetings/7/voting");
    await selectMotion("Alpha");
    await vi.waitFor(() => expect(chosen("Ada")).toEqual(["Yea"]));
    await userEvent.type(screen.getByPlaceholderText("Motion text..."), "Second reading");
    await userEvent.dblClick(screen.getByRole("button", { name: "Create Motion" }));
    await act(async () => created.send(makeMotion({ id: "new", motion_text: "Second reading" })));
    expect(server.sent().filter((key) => key === "POST /api/meetings/7/motions")).toHaveLength(1);
    expect(screen.getAllByRole("button", { name: /Second reading/ })).toHaveLength(1);
    await userEvent.click(screen.getByRole("button", { name: "Record Votes" }));
    await vi.waitFor(() => expect(server.bodies("POST /api/meetings/7/motions/new/votes/bulk")).toEqual([[]]));
  });

  it("keeps the form filled after a failed create", async () => {
    const server = fakeServer({ ...panelRoutes([ADA], []), "POST /api/meetings/7/motions": failing });
    renderMeetingRoute("/meetings/7/voting");
    await userEvent.type(await screen.findByPlaceholderText("Motion text..."), "Adopt");
    await userEvent.click(screen.getByRole("button", { name: "Create Motion" }));
    await vi.waitFor(() => expect(screen.getByRole("button", { name: "Create Motion" })).toBeEnabled());
    expect(screen.getByPlaceholderText("Motion text...")).toHaveValue("Adopt");
    expect(screen.getByText("Select or create a motion to record votes")).toBeVisible();
    expect(server.sent()).toContain("POST /api/meetings/7/motions");
  });

  it.each(["", "  "])("motion text %j keeps Create Motion disabled", async (text) => {
    fakeServer(panelRoutes([], []));
    renderMeetingRoute("/meetings/7/voting");
    if (text) await userEvent.type(await screen.findByPlaceholderText("Motion text..."), text);
    expect(await screen.findByRole("button", { name: "Create Motion" })).toBeDisabled();
  });
});

it("shows no voters, motions or agenda when any of the three loads fails", async () => {
  for (const broken of ["GET /api/meetings/7/attendees", "GET /api/meetings/7/motions", "GET /api/meetings/7/agenda"]) {
    const server = fakeServer({
      ...panelRoutes([ADA], [makeMotion({ motion_text: "Adopt" })]),
      "GET /api/meetings/7/agenda": [makeAgendaItem({ title: "Budget" })],
      [broken]: failing,
    });
    const view = renderMeetingRoute("/meetings/7/voting");
    await vi.waitFor(() => expect(server.calls).toHaveLength(3));
    await act(async () => {});
    expect(screen.queryByRole("button", { name: /Adopt/ })).toBeNull();
    expect(screen.queryByRole("option", { name: "Budget" })).toBeNull();
    view.unmount();
  }
});

