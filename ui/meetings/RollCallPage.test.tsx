import { act, fireEvent, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient } from "../api/ApiClient";
import type { AttendanceState, Attendee } from "../api/types";
import { makeAttendee } from "../test/factories";
import { goTo } from "../test/routerProbes";
import { failing, fakeServer, heldReply, noContent } from "../test/fakeServer";
import { renderMeetingRoute } from "../test/renderMeetingRoute";
import { BASE } from "../test/fakeFetch";

beforeEach(() => {
  apiClient.configure(BASE);
  vi.spyOn(console, "error").mockImplementation(() => {});
});

function people(states: (AttendanceState | undefined)[]): Attendee[] {
  return states.map((attendance, index) => makeAttendee({ id: String(index + 1), name: `P${index + 1}`, attendance }));
}

function quorumChip() {
  return screen.getByText(/^Quorum: /);
}

function stateButton(name: string, state: string) {
  return within(screen.getByRole("group", { name: `Attendance of ${name}` })).getByRole("button", { name: state });
}

describe("count and quorum", () => {
  it.each([
    [["present", "present", "late", undefined, "absent"], "3 of 5 present", "Yes"],
    [["present", "present", "absent", "excused"], "2 of 4 present", "No"],
    [["present", "late", "remote", "absent"], "3 of 4 present", "Yes"],
    [["remote"], "1 of 1 present", "Yes"],
    [[], "0 of 0 present", "No"],
    [[undefined, undefined], "0 of 2 present", "No"],
  ] as const)("stored %j reads %s, quorum %s", async (states, count, quorum) => {
    fakeServer({ "GET /api/meetings/7/attendees": people([...states]) });
    renderMeetingRoute("/meetings/7/roll-call");
    expect(await screen.findByText(count)).toBeVisible();
    expect(quorumChip()).toHaveTextContent(`Quorum: ${quorum}`);
    expect(quorumChip().className).toContain(
      quorum === "Yes" ? "bg-emerald-500/20 text-emerald-300" : "bg-red-500/20 text-red-300",
    );
  });

  it("follows the choices on the page before they are saved", async () => {
    fakeServer({ "GET /api/meetings/7/attendees": people(["present", undefined, "absent", undefined]) });
    renderMeetingRoute("/meetings/7/roll-call");
    await screen.findByText("1 of 4 present");
    await userEvent.click(stateButton("P2", "Late"));
    expect(screen.getByText("2 of 4 present")).toBeVisible();
    expect(quorumChip()).toHaveTextContent("Quorum: No");
    await userEvent.click(stateButton("P4", "Remote"));
    expect(screen.getByText("3 of 4 present")).toBeVisible();
    expect(quorumChip()).toHaveTextContent("Quorum: Yes");
    await userEvent.click(stateButton("P1", "Excused"));
    expect(screen.getByText("2 of 4 present")).toBeVisible();
  });

  it.each([
    ["present", "bg-emerald-600 text-white"],
    ["absent", "bg-red-600 text-white"],
    ["excused", "bg-yellow-600 text-white"],
    ["late", "bg-orange-600 text-white"],
    ["remote", "bg-blue-600 text-white"],
  ] as const)("a stored %s marks its button %s and no other", async (state, classes) => {
    fakeServer({ "GET /api/meetings/7/attendees": people([state]) });
    renderMeetingRoute("/meetings/7/roll-call");
    await screen.findByText("P1");
    const buttons = within(screen.getByRole("group", { name: "Attendance of P1" })).getAllByRole("button");
    expect(buttons.map((button) => button.textContent)).toEqual(["Present", "Absent", "Excused", "Late", "Remote"]);
    for (const button of buttons) {
      const selected = button.textContent?.toLowerCase() === state;
      expect(button.className).toContain(selected ? classes : "bg-surface-700 text-surface-400 hover:bg-surface-600");
    }
  });
});

describe("saving", () => {
  it("sends every attendee, unmarked ones as unknown, with ids as text", async () => {
    const attendees = [
      makeAttendee({ id: 7 as unknown as string, name: "Ada", attendance: "absent" }),
      makeAttendee({ id: "b", name: "Bea" }),
      makeAttendee({ id: "c", name: "Cy", attendance: "present" }),
    ];
    const server = fakeServer({ "GET /api/meetings/7/attendees": attendees, "POST /api/meetings/7/roll-call": noContent });
    renderMeetingRoute("/meetings/7/roll-call");
    await screen.findByText("Ada");
    await userEvent.click(stateButton("Ada", "Present"));
    await userEvent.click(screen.getByRole("button", { name: "Save Roll Call" }));
    await vi.waitFor(() => expect(server.bodies("POST /api/meetings/7/roll-call")).toHaveLength(1));
    const [body] = server.bodies("POST /api/meetings/7/roll-call");
    expect(body.attendees).toHaveLength(3);
    expect(body.attendees).toEqual(
      expect.arrayContaining([
        { attendee_id: "7", attendance: "present" },
        { attendee_id: "b", attendance: "unknown" },
        { attendee_id: "c", attendance: "present" },
      ]),
    );
  });

  it("shows Saved for two seconds after a successful save", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    fakeServer({ "GET /api/meetings/7/attendees": people(["present"]), "POST /api/meetings/7/roll-call": noContent });
    renderMeetingRoute("/meetings/7/roll-call");
    await screen.findByText("P1");
    fireEvent.click(screen.getByRole("button", { name: "Save Roll Call" }));
    expect(await screen.findByText("Saved")).toBeVisible();
    await act(async () => vi.advanceTimersByTime(1900));
    expect(screen.getByText("Saved")).toBeVisible();
    await act(async () => vi.advanceTimersByTime(200));
    expect(screen.queryByText("Saved")).toBeNull();
  });

  it("holds the button while saving and shows no Saved after a failure", async () => {
    const held = heldReply();
    const server = fakeServer({ "GET /api/meetings/7/attendees": people(["present"]), "POST /api/meetings/7/roll-call": held.answer });
    renderMeetingRoute("/meetings/7/roll-call");
    await screen.findByText("P1");
    await userEvent.click(screen.getByRole("button", { name: "Save Roll Call" }));
    expect(screen.getByRole("button", { name: "Save Roll Call" })).toBeDisabled();
    await act(async () => held.send({ detail: "Unknown attendee" }, 400));
    expect(screen.getByRole("button", { name: "Save Roll Call" })).toBeEnabled();
    expect(screen.queryByText("Saved")).toBeNull();
    server.table["POST /api/meetings/7/roll-call"] = noContent;
    await userEvent.click(screen.getByRole("button", { name: "Save Roll Call" }));
    expect(await screen.findByText("Saved")).toBeVisible();
  });

  it("shows no rows, 0 of 0 and no quorum after a failed load", async () => {
    fakeServer({ "GET /api/meetings/7/attendees": failing });
    renderMeetingRoute("/meetings/7/roll-call");
    await act(async () => {});
    expect(await screen.findByText("0 of 0 present")).toBeVisible();
    expect(quorumChip()).toHaveTextContent("Quorum: No");
    expect(screen.queryAllByRole("group")).toEqual([]);
  });

  it("saves only the attendees of the meeting now on screen", async () => {
    const later = heldReply();
    const server = fakeServer({
      "GET /api/meetings/1/attendees": [makeAttendee({ id: "x", name: "Ada", attendance: "present" })],
      "GET /api/meetings/2/attendees": later.answer,
      "POST /api/meetings/2/roll-call": noContent,
    });
    renderMeetingRoute("/meetings/1/roll-call");
    await screen.findByText("Ada");
    await act(async () => goTo("/meetings/2/roll-call"));
    expect(screen.queryByText("Ada")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Save Roll Call" }));
    await vi.waitFor(() => expect(server.bodies("POST /api/meetings/2/roll-call")).toEqual([{ attendees: [] }]));
  });
});
