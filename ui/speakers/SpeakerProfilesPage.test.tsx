import { act, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient } from "../api/ApiClient";
import type { SpeakerProfile } from "../api/operations/speakers";
import { useAppStore } from "../api/useAppStore";
import { renderWithStore } from "../test/renderWithStore";
import { twoDecimals } from "./profileText";
import { makeProfile } from "../test/factories";
import { deferred } from "../test/deferred";
import { PageRoutes } from "../test/PageRoutes";

function renderPage(profiles: SpeakerProfile[]) {
  return renderWithStore(<PageRoutes />, { route: "/speakers", state: { connected: true, profiles } });
}

/** Serves `list` for every profile refresh; the test may change it. */
function serveProfiles(initial: SpeakerProfile[]) {
  const server = { list: initial };
  const spy = vi.spyOn(apiClient, "listProfiles").mockImplementation(async () => server.list);
  return Object.assign(server, { spy });
}

function infoLine(name: string) {
  const row = screen.getByText(name).closest("li") as HTMLElement;
  return within(row).getByText(/· Updated/).parentElement?.textContent;
}

beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
  apiClient.configure("http://127.0.0.1:8765");
});

describe("profile rows", () => {
  it.each([
    [{ sample_count: 1 }, "1 sample· Updated just now"],
    [{ sample_count: 0 }, "0 samples· Updated just now"],
    [{ sample_count: 2, sub_centroid_count: 1 }, "2 samples1 voice variant· Updated just now"],
    [{ sample_count: 5, sub_centroid_count: 3 }, "5 samples3 voice variants· Updated just now"],
    [{ sample_count: 5, sub_centroid_count: 0 }, "5 samples· Updated just now"],
    [{ sample_count: 1, threshold_override: 0 }, "1 sampleThreshold: 0.00· Updated just now"],
    [{ sample_count: 1, threshold_override: 0.125 }, "1 sampleThreshold: 0.13· Updated just now"],
    [{ sample_count: 1, threshold_override: null }, "1 sample· Updated just now"],
  ])("%j reads %j", async (fields, line) => {
    const profile = makeProfile({ name: "Ada", ...fields });
    serveProfiles([profile]);
    renderPage([profile]);
    expect(await screen.findByText("Ada")).toBeVisible();
    expect(infoLine("Ada")).toBe(line);
  });

  it.each([
    [0.125, "0.13"],
    [0.7, "0.70"],
    [1.005, "1.01"],
    [0.334, "0.33"],
    [-0.125, "-0.13"],
  ])("%s has two decimals as %s", (value, text) => {
    expect(twoDecimals(value)).toBe(text);
  });
  it("cuts a 100-character name without blanks inside the card, with the whole name on hover", async () => {
    const longName = "W".repeat(100);
    const profile = makeProfile({ name: longName });
    serveProfiles([profile]);
    renderPage([profile]);
    const name = await screen.findByText(longName);
    expect(name).toHaveClass("truncate");
    expect(name).toHaveAttribute("title", longName);
  });
});

describe("loading", () => {
  it("shows Loading profiles... only while the opening refresh runs", async () => {
    const first = deferred<SpeakerProfile[]>();
    const profile = makeProfile({ name: "Ada" });
    const list = vi.spyOn(apiClient, "listProfiles").mockReturnValueOnce(first.promise);
    renderPage([]);
    expect(screen.getByText("Loading profiles...")).toBeVisible();
    await act(async () => first.resolve([profile]));
    expect(screen.queryByText("Loading profiles...")).toBeNull();

    const second = deferred<SpeakerProfile[]>();
    list.mockReturnValueOnce(second.promise);
    vi.spyOn(apiClient, "renameProfile").mockResolvedValue();
    await userEvent.click(screen.getByRole("button", { name: "Rename" }));
    await userEvent.type(screen.getByLabelText("New name"), "x{Enter}");
    expect(screen.queryByText("Loading profiles...")).toBeNull();
    await act(async () => second.resolve([{ ...profile, name: "Adax" }]));
    expect(screen.getByText("Adax")).toBeVisible();
  });

  it("shows the empty state when there are no profiles", async () => {
    serveProfiles([]);
    renderPage([]);
    expect(await screen.findByText("No speaker profiles yet")).toBeVisible();
    expect(screen.getByText(/Complete a transcription and click the/)).toHaveTextContent(
      "Complete a transcription and click the + icon next to a speaker label to enroll their voice.",
    );
  });

  it("keeps the earlier list when the refresh fails", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.spyOn(apiClient, "listProfiles").mockRejectedValue(new Error("HTTP 500"));
    renderPage([makeProfile({ name: "Kept" })]);
    expect(await screen.findByText("Kept")).toBeVisible();
    expect(console.warn).toHaveBeenCalledWith("Failed to refresh profiles:", expect.any(Error));
  });
});

describe("renaming", () => {
  it.each([
    ["Enter", "{Enter}"],
    ["the confirm button", null],
  ])("saves a trimmed name with %s, then refreshes and closes", async (_, key) => {
    const ada = makeProfile({ id: "p-1", name: "Ada" });
    const server = serveProfiles([ada]);
    const rename = vi.spyOn(apiClient, "renameProfile").mockImplementation(async (_id, name) => {
      server.list = [{ ...ada, name }];
    });
    renderPage([ada]);
    await userEvent.click(await screen.findByRole("button", { name: "Rename" }));
    const field = screen.getByLabelText("New name");
    expect(field).toHaveValue("Ada");
    expect(field).toHaveFocus();
    await userEvent.clear(field);
    await userEvent.type(field, "  Ada Lovelace  ");
    if (key) await userEvent.type(field, key);
    else await userEvent.click(screen.getByRole("button", { name: "Save name" }));
    expect(await screen.findByText("Ada Lovelace")).toBeVisible();
    expect(rename).toHaveBeenCalledWith("p-1", "Ada Lovelace");
    expect(screen.queryByLabelText("New name")).toBeNull();
  });

  it.each([
    ["blanks only", "   {Enter}", true],
    ["Escape", "{Escape}", false],
  ])("%s sends nothing", async (_, keys, stillOpen) => {
    const ada = makeProfile({ name: "Ada" });
    serveProfiles([ada]);
    const rename = vi.spyOn(apiClient, "renameProfile").mockResolvedValue();
    renderPage([ada]);
    await userEvent.click(await screen.findByRole("button", { name: "Rename" }));
    await userEvent.clear(screen.getByLabelText("New name"));
    await userEvent.type(screen.getByLabelText("New name"), keys);
    expect(rename).not.toHaveBeenCalled();
    expect(screen.queryByLabelText("New name") !== null).toBe(stillOpen);
  });

  it("keeps the editor open with the typed name when the rename fails", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const ada = makeProfile({ name: "Ada" });
    serveProfiles([ada]);
    vi.spyOn(apiClient, "renameProfile").mockRejectedValue(new Error("Name taken"));
    renderPage([ada]);
    await userEvent.click(await screen.findByRole("button", { name: "Rename" }));
    await userEvent.type(screen.getByLabelText("New name"), "2{Enter}");
    expect(screen.getByLabelText("New name")).toHaveValue("Ada2");
    expect(console.error).toHaveBeenCalledWith("Rename failed:", expect.any(Error));
  });

  it("opening a second editor closes the first and drops its text", async () => {
    const profiles = [makeProfile({ name: "Ada" }), makeProfile({ name: "Grace" })];
    serveProfiles(profiles);
    renderPage(profiles);
    const [first, second] = await screen.findAllByRole("button", { name: "Rename" });
    await userEvent.click(first);
    await userEvent.type(screen.getByLabelText("New name"), " typed");
    await userEvent.click(second);
    expect(screen.getAllByLabelText("New name")).toHaveLength(1);
    expect(screen.getByLabelText("New name")).toHaveValue("Grace");
    expect(screen.getByText("Ada")).toBeVisible();
  });
});

describe("deleting", () => {
  it.each([
    ["declined", false, null, [], "Ada"],
    ["confirmed", true, null, ["p-9"], null],
    ["confirmed but refused", true, new Error("HTTP 500"), ["p-9"], "Ada"],
  ] as const)("a deletion %s", async (_, answer, failure, deleted, remaining) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const ada = makeProfile({ id: "p-9", name: "Ada" });
    const server = serveProfiles([ada]);
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(answer);
    const del = vi.spyOn(apiClient, "deleteProfile").mockImplementation(async () => {
      if (failure) throw failure;
      server.list = [];
    });
    renderPage([ada]);
    await userEvent.click(await screen.findByRole("button", { name: "Delete profile" }));
    await act(async () => {});
    expect(confirm).toHaveBeenCalledWith('Delete speaker profile "Ada"? This cannot be undone.');
    expect(del.mock.calls.map((c) => c[0])).toEqual(deleted);
    // One refresh at opening, and one more only after a successful deletion.
    expect(server.spy).toHaveBeenCalledTimes(answer && !failure ? 2 : 1);
    if (remaining) expect(screen.getByText(remaining)).toBeVisible();
    else expect(screen.getByText("No speaker profiles yet")).toBeVisible();
  });
});
