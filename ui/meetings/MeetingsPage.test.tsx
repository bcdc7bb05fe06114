import { act, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient } from "../api/ApiClient";
import { makeMeeting } from "../test/factories";
import { failing, fakeServer, heldReply } from "../test/fakeServer";
import { renderMeetingRoute } from "../test/renderMeetingRoute";
import { BASE } from "../test/fakeFetch";

beforeEach(() => {
  apiClient.configure(BASE);
  vi.spyOn(console, "error").mockImplementation(() => {});
});

function card(title: string) {
  return screen.getByText(title).closest("button") as HTMLElement;
}

describe("meeting cards", () => {
  it.each([
    ["draft", "bg-surface-600 text-surface-300"],
    ["live", "bg-red-500/20 text-red-300"],
    ["adjourned", "bg-yellow-500/20 text-yellow-300"],
    ["published", "bg-emerald-500/20 text-emerald-300"],
    ["archived", "bg-surface-600 text-surface-400"],
    ["recessed", "bg-surface-600 text-surface-300"],
    ["constructor", "bg-surface-600 text-surface-300"],
  ])("status %s shows its own text with %s", async (status, classes) => {
    fakeServer({ "GET /api/meetings": [makeMeeting({ title: "Budget", status: status as "draft" })] });
    renderMeetingRoute("/meetings");
    const chip = within(await screen.findByText("Budget").then(() => card("Budget"))).getByText(status);
    expect(chip.className).toContain(classes);
  });

  it.each([
    [{ body_name: "City Council", meeting_type: "special", scheduled_start: "2024-03-05T19:00:00" },
      ["City Council", "Special", "2024-03-05"]],
    [{ meeting_type: "workshop" }, ["Workshop"]],
    [{ body_name: "", meeting_type: "committee", scheduled_start: "2025-12-01T08:30:00Z" }, ["Committee", "2025-12-01"]],
  ])("%j reads %j under its title", async (fields, items) => {
    fakeServer({ "GET /api/meetings": [makeMeeting({ title: "Budget", ...fields } as never)] });
    renderMeetingRoute("/meetings");
    await screen.findByText("Budget");
    const line = card("Budget").querySelector(".text-xs") as HTMLElement;
    expect([...line.children].map((child) => child.textContent)).toEqual(items);
  });

  it.each([
    [true, "Public", "text-emerald-400"],
    [false, "Not public", "text-surface-500"],
  ])("is_public %s shows the %s icon", async (isPublic, label, colour) => {
    fakeServer({ "GET /api/meetings": [makeMeeting({ title: "Budget", is_public: isPublic })] });
    renderMeetingRoute("/meetings");
    await screen.findByText("Budget");
    expect(within(card("Budget")).getByLabelText(label).getAttribute("class")).toContain(colour);
  });

  it("keeps the server's order and opens a meeting by its id", async () => {
    const meetings = [makeMeeting({ id: "b 2", title: "Second" }), makeMeeting({ id: "1", title: "First" })];
    fakeServer({ "GET /api/meetings": meetings, "GET /api/meetings/b 2": meetings[0] });
    renderMeetingRoute("/meetings");
    await screen.findByText("Second");
    const titles = screen.getAllByRole("listitem").map((item) => item.querySelector(".font-medium")?.textContent);
    expect(titles).toEqual(["Second", "First"]);
    await userEvent.click(card("Second"));
    expect(screen.getByTestId("where")).toHaveTextContent("/meetings/b 2");
  });
});

describe("loading", () => {
  it.each([
    ["an empty list", () => []],
    ["a failed load", failing],
  ])("%s ends on the empty text", async (_name, answer) => {
    const held = heldReply();
    fakeServer({ "GET /api/meetings": held.answer });
    renderMeetingRoute("/meetings");
    expect(screen.getByText("Loading meetings...")).toBeVisible();
    const reply = answer();
    await act(async () => (reply instanceof Response ? held.send({ detail: "x" }, reply.status) : held.send(reply)));
    expect(await screen.findByText("No meetings yet. Create one to get started.")).toBeVisible();
    expect(screen.queryByText("Loading meetings...")).toBeNull();
  });
});

describe("view toggle", () => {
  it("marks the chosen mode and keeps the list", async () => {
    fakeServer({ "GET /api/meetings": [makeMeeting({ title: "Budget" })] });
    renderMeetingRoute("/meetings");
    await screen.findByText("Budget");
    const list = screen.getByRole("button", { name: "List view" });
    const calendar = screen.getByRole("button", { name: "Calendar view" });
    expect([list.className, calendar.className]).toEqual([
      expect.stringContaining("bg-primary-600 text-white"),
      expect.stringContaining("text-surface-400"),
    ]);
    await userEvent.click(calendar);
    expect(calendar.className).toContain("bg-primary-600 text-white");
    expect(list.className).not.toContain("bg-primary-600");
    expect(screen.getByText("Budget")).toBeVisible();
  });
});

describe("creating a meeting", () => {
  async function openForm() {
    await userEvent.click(screen.getByRole("button", { name: "New Meeting" }));
  }

  it.each([
    ["  Budget ", "", "special", { title: "  Budget ", meeting_type: "special" }],
    ["Budget", "City Council", "regular", { title: "Budget", meeting_type: "regular", body_name: "City Council" }],
    ["Zoning", " ", "hearing", { title: "Zoning", meeting_type: "hearing", body_name: " " }],
  ])("title %j, body %j and type %s send %j", async (title, body, type, sent) => {
    const server = fakeServer({
      "GET /api/meetings": [],
      "POST /api/meetings": makeMeeting({ id: "42" }),
      "GET /api/meetings/42": makeMeeting({ id: "42" }),
    });
    renderMeetingRoute("/meetings");
    await openForm();
    await userEvent.type(screen.getByPlaceholderText("City Council Regular Meeting"), title);
    if (body !== "") await userEvent.type(screen.getByPlaceholderText("City Council"), body);
    await userEvent.selectOptions(screen.getByLabelText("Type"), type);
    await userEvent.click(screen.getByRole("button", { name: "Create" }));
    await vi.waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent("/meetings/42"));
    expect(server.bodies("POST /api/meetings")).toEqual([sent]);
  });

  it.each(["", "   "])("title %j keeps Create disabled", async (title) => {
    fakeServer({ "GET /api/meetings": [] });
    renderMeetingRoute("/meetings");
    await openForm();
    if (title !== "") await userEvent.type(screen.getByPlaceholderText("City Council Regular Meeting"), title);
    expect(screen.getByRole("button", { name: "Create" })).toBeDisabled();
  });

  it("holds Create while the request runs and keeps the form after a failure", async () => {
    const held = heldReply();
    const server = fakeServer({ "GET /api/meetings": [], "POST /api/meetings": held.answer });
    renderMeetingRoute("/meetings");
    await openForm();
    await userEvent.type(screen.getByPlaceholderText("City Council Regular Meeting"), "Budget");
    await userEvent.click(screen.getByRole("button", { name: "Create" }));
    expect(screen.getByRole("button", { name: "Create" })).toBeDisabled();
    await act(async () => held.send({ detail: "Title is required" }, 400));
    expect(screen.getByRole("button", { name: "Create" })).toBeEnabled();
    expect(screen.getByPlaceholderText("City Council Regular Meeting")).toHaveValue("Budget");
    expect(server.sent().filter((key) => key === "POST /api/meetings")).toHaveLength(1);
    expect(screen.getByTestId("where")).toHaveTextContent(/^\/meetings$/);
  });

  it("keeps the typed values when the form is closed and opened again", async () => {
    fakeServer({ "GET /api/meetings": [] });
    renderMeetingRoute("/meetings");
    await openForm();
    await userEvent.type(screen.getByPlaceholderText("City Council Regular Meeting"), "Budget");
    await userEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByPlaceholderText("City Council Regular Meeting")).toBeNull();
    await openForm();
    expect(screen.getByPlaceholderText("City Council Regular Meeting")).toHaveValue("Budget");
  });
});
