import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { ArchiveSearchBar } from "./ArchiveSearchBar";

async function openFilters() {
  await userEvent.click(screen.getByRole("button", { name: "Filters" }));
}

describe("ArchiveSearchBar", () => {
  it.each([
    ["no lists", undefined, undefined, []],
    ["speakers only", ["Mayor"], undefined, ["Speaker"]],
    ["bodies only", undefined, ["Council"], ["Search body"]],
    ["both", ["Mayor"], ["Council"], ["Speaker", "Search body"]],
  ])("with %s shows the choices %j before the two dates", async (_name, speakers, bodies, choices) => {
    render(<ArchiveSearchBar onSearch={() => {}} speakers={speakers} bodies={bodies} />);
    expect(screen.queryByLabelText("From date")).toBeNull();
    await openFilters();
    expect(screen.getByRole("button", { name: "Filters" })).toHaveClass("bg-primary-600/20 border-primary-500 text-primary-400");
    const fields = Array.from(document.querySelectorAll("select, input[type=date]")).map((f) => f.getAttribute("aria-label"));
    expect(fields).toEqual([...choices, "From date", "To date"]);
  });

  it.each([
    ["nothing chosen", {}, {}],
    ["every field", { speaker: "Mayor", body: "Council", from: "2025-01-01", to: "2025-02-01" },
      { speaker: "Mayor", body_name: "Council", date_from: "2025-01-01", date_to: "2025-02-01" }],
    ["a from date alone", { from: "2025-01-01" }, { date_from: "2025-01-01" }],
  ])("submits the query as typed with %s", async (_name, chosen: Record<string, string>, filter) => {
    const onSearch = vi.fn();
    render(<ArchiveSearchBar onSearch={onSearch} speakers={["Mayor"]} bodies={["Council"]} />);
    await openFilters();
    if (chosen.speaker) await userEvent.selectOptions(screen.getByLabelText("Speaker"), chosen.speaker);
    if (chosen.body) await userEvent.selectOptions(screen.getByLabelText("Search body"), chosen.body);
    if (chosen.from) await userEvent.type(screen.getByLabelText("From date"), chosen.from);
    if (chosen.to) await userEvent.type(screen.getByLabelText("To date"), chosen.to);
    // Changing a filter does not submit.
    expect(onSearch).not.toHaveBeenCalled();
    await userEvent.type(screen.getByRole("textbox", { name: "Search archive" }), "  levy {Enter}");
    expect(onSearch).toHaveBeenCalledTimes(1);
    expect(onSearch).toHaveBeenLastCalledWith("  levy ", filter);
    expect(Object.keys(onSearch.mock.calls[0][1])).toEqual(Object.keys(filter));
    // The button is never disabled, even for a blank query.
    await userEvent.clear(screen.getByRole("textbox", { name: "Search archive" }));
    await userEvent.click(screen.getByRole("button", { name: "Search" }));
    expect(onSearch).toHaveBeenLastCalledWith("", filter);
  });
});
