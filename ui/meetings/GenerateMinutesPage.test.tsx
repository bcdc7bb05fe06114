import { act, fireEvent, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient } from "../api/ApiClient";
import type { MinutesPreview, MinutesSection, MinutesTemplate } from "../api/operations/minutes";
import { BASE } from "../test/fakeFetch";
import { goTo } from "../test/routerProbes";
import { failing, fakeServer, heldReply } from "../test/fakeServer";
import { renderMeetingRoute } from "../test/renderMeetingRoute";

beforeEach(() => {
  apiClient.configure(BASE);
  vi.spyOn(console, "error").mockImplementation(() => {});
});

const TEMPLATES: MinutesTemplate[] = [
  { id: "t1", name: "Council", template_type: "verbatim" },
  { id: "t2", name: "Short", template_type: "action_item" },
  { id: "t3", name: "Other short", template_type: "action_item" },
];

function makePreview(fields: Partial<MinutesPreview> = {}): MinutesPreview {
  return { title: "Regular Meeting", sections: [], ...fields };
}

function templateSelect() {
  return screen.getByLabelText("Template") as HTMLSelectElement;
}

async function opened(templates: unknown) {
  await vi.waitFor(() => expect(templateSelect().options.length).toBe(Array.isArray(templates) && templates.length ? templates.length + 1 : 3));
}

describe("choices sent", () => {
  it.each([
    ["no templates", [], async () => {}, { template_type: "summary", format: "docx" }],
    ["a failed template load", failing, async () => {}, { template_type: "summary", format: "docx" }],
    ["the type and format chosen", [], async () => {
      await userEvent.selectOptions(templateSelect(), "Verbatim (full transcript)");
      await userEvent.selectOptions(screen.getByLabelText("Format"), "Plain Text");
    }, { template_type: "verbatim", format: "txt" }],
    ["a chosen template", TEMPLATES, async () => {
      await userEvent.selectOptions(templateSelect(), "t2");
      await userEvent.selectOptions(screen.getByLabelText("Format"), "pdf");
    }, { template_id: "t2", template_type: "action_item", format: "pdf" }],
    ["a template and then Default", TEMPLATES, async () => {
      await userEvent.selectOptions(templateSelect(), "t1");
      await userEvent.selectOptions(templateSelect(), "");
    }, { template_type: "verbatim", format: "docx" }],
  ])("%s generate with %j", async (_name, templates, choose, body) => {
    const server = fakeServer({
      "GET /api/minutes/templates": templates,
      "POST /api/meetings/7/minutes/generate": { filename: "minutes_7.docx" },
    });
    renderMeetingRoute("/meetings/7/minutes");
    await opened(templates);
    await choose();
    await userEvent.click(screen.getByRole("button", { name: "Generate" }));
    expect(await screen.findByText("Minutes generated: minutes_7.docx")).toBeVisible();
    expect(server.bodies("POST /api/meetings/7/minutes/generate")).toEqual([body]);
  });

  it("lists the templates after Default with their type", async () => {
    fakeServer({ "GET /api/minutes/templates": TEMPLATES });
    renderMeetingRoute("/meetings/7/minutes");
    await opened(TEMPLATES);
    expect([...templateSelect().options].map((option) => [option.value, option.textContent])).toEqual([
      ["", "Default"],
      ["t1", "Council (verbatim)"],
      ["t2", "Short (action_item)"],
      ["t3", "Other short (action_item)"],
    ]);
  });

  it("previews with the template type alone, whichever template or format is chosen", async () => {
    const server = fakeServer({
      "GET /api/minutes/templates": TEMPLATES,
      "GET /api/meetings/7/minutes/preview?template_type=action_item": makePreview(),
    });
    renderMeetingRoute("/meetings/7/minutes");
    await opened(TEMPLATES);
    for (const [template, format] of [["t2", "pdf"], ["t3", "txt"]]) {
      await userEvent.selectOptions(templateSelect(), template);
      await userEvent.selectOptions(screen.getByLabelText("Format"), format);
      await userEvent.click(screen.getByRole("button", { name: "Preview" }));
    }
    await vi.waitFor(() =>
      expect(server.sent().filter((key) => key.includes("preview"))).toEqual([
        "GET /api/meetings/7/minutes/preview?template_type=action_item",
        "GET /api/meetings/7/minutes/preview?template_type=action_item",
      ]),
    );
  });
});

describe("generated file", () => {
  it("in a browser offers the file as a download link under its name", async () => {
    const server = fakeServer({
      "GET /api/minutes/templates": [],
      "POST /api/meetings/7/minutes/generate": { filename: "minutes 7.pdf" },
    });
    renderMeetingRoute("/meetings/7/minutes");
    await userEvent.click(screen.getByRole("button", { name: "Generate" }));
    const link = await screen.findByRole("link", { name: "Download" });
    expect((link as HTMLAnchorElement).href).toBe(`${BASE}/api/meetings/7/minutes/download/minutes%207.pdf`);
    expect(link).toHaveAttribute("download", "minutes 7.pdf");
    // Followed as it is: the browser saves the attachment and the page stays.
    expect(fireEvent.click(link)).toBe(true);
    expect(server.sent().filter((key) => key.includes("download"))).toEqual([]);
    expect(screen.getByTestId("where")).toHaveTextContent("/meetings/7/minutes");
  });

  // The shell follows no link to the server, so there every format is saved through its dialog.
  it.each([
    ["DOCX (Word)", "zoë-müller-hearing.docx"],
    ["PDF", "zoë-müller-hearing.pdf"],
    ["Plain Text", "zoë-müller-hearing.txt"],
  ])("in the shell saves the %s minutes through the download routine", async (format, filename) => {
    window.__VELMORA__ = { invoke: vi.fn() };
    const save = vi.spyOn(apiClient, "_triggerDownload").mockResolvedValue(undefined);
    fakeServer({
      "GET /api/minutes/templates": [],
      "POST /api/meetings/7/minutes/generate": { filename },
    });
    renderMeetingRoute("/meetings/7/minutes");
    await userEvent.selectOptions(screen.getByLabelText("Format"), format);
    await userEvent.click(screen.getByRole("button", { name: "Generate" }));
    const followed = fireEvent.click(await screen.findByRole("link", { name: "Download" }));
    expect(followed).toBe(false);
    expect(save).toHaveBeenCalledExactlyOnceWith(`${BASE}/api/meetings/7/minutes/download/${encodeURIComponent(filename)}`, filename);
    expect(screen.getByTestId("where")).toHaveTextContent("/meetings/7/minutes");
  });

  it("in the shell a failed save goes to the console only", async () => {
    window.__VELMORA__ = { invoke: vi.fn() };
    const failure = new Error("Download failed: HTTP 404");
    vi.spyOn(apiClient, "_triggerDownload").mockRejectedValue(failure);
    fakeServer({
      "GET /api/minutes/templates": [],
      "POST /api/meetings/7/minutes/generate": { filename: "minutes_7.docx" },
    });
    renderMeetingRoute("/meetings/7/minutes");
    await userEvent.click(screen.getByRole("button", { name: "Generate" }));
    fireEvent.click(await screen.findByRole("link", { name: "Download" }));
    await vi.waitFor(() => expect(console.error).toHaveBeenCalledWith(expect.any(String), failure));
    expect(screen.queryByText(/Download failed/)).toBeNull();
  });

  it("clears the earlier note and its download when a later generation fails", async () => {
    const server = fakeServer({
      "GET /api/minutes/templates": [],
      "POST /api/meetings/7/minutes/generate": { filename: "minutes_7.docx" },
    });
    renderMeetingRoute("/meetings/7/minutes");
    await userEvent.click(screen.getByRole("button", { name: "Generate" }));
    expect(await screen.findByText("Minutes generated: minutes_7.docx")).toBeVisible();
    const held = heldReply();
    server.table["POST /api/meetings/7/minutes/generate"] = held.answer;
    await userEvent.selectOptions(screen.getByLabelText("Format"), "pdf");
    // Changing the format alone keeps the note.
    expect(screen.getByText("Minutes generated: minutes_7.docx")).toBeVisible();
    await userEvent.click(screen.getByRole("button", { name: "Generate" }));
    expect(screen.getByRole("button", { name: "Generate" })).toBeDisabled();
    await act(async () => held.send({ detail: "Generation failed" }, 500));
    expect(screen.queryByText(/Minutes generated/)).toBeNull();
    expect(screen.queryByRole("link", { name: "Download" })).toBeNull();
    expect(screen.getByRole("button", { name: "Generate" })).toBeEnabled();
  });

  it("drops the note when the route moves to another meeting", async () => {
    fakeServer({
      "GET /api/minutes/templates": [],
      "POST /api/meetings/7/minutes/generate": { filename: "minutes_7.docx" },
    });
    renderMeetingRoute("/meetings/7/minutes");
    await userEvent.click(screen.getByRole("button", { name: "Generate" }));
    await screen.findByText("Minutes generated: minutes_7.docx");
    await act(async () => goTo("/meetings/8/minutes"));
    expect(screen.queryByText(/Minutes generated/)).toBeNull();
  });
});

describe("preview", () => {
  it("clears a preview of another type when the type changes, and ignores one that arrives late", async () => {
    const late = heldReply();
    fakeServer({
      "GET /api/minutes/templates": [],
      "GET /api/meetings/7/minutes/preview?template_type=summary": makePreview({ title: "Summary minutes" }),
      "GET /api/meetings/7/minutes/preview?template_type=verbatim": late.answer,
    });
    renderMeetingRoute("/meetings/7/minutes");
    await userEvent.click(screen.getByRole("button", { name: "Preview" }));
    expect(await screen.findByRole("heading", { name: "Summary minutes" })).toBeVisible();
    await userEvent.selectOptions(templateSelect(), "verbatim");
    expect(screen.queryByRole("heading", { name: "Summary minutes" })).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Preview" }));
    await userEvent.selectOptions(templateSelect(), "action_item");
    await act(async () => late.send(makePreview({ title: "Verbatim minutes" })));
    expect(screen.queryByRole("heading", { name: "Verbatim minutes" })).toBeNull();
    expect(screen.getByRole("button", { name: "Preview" })).toBeEnabled();
  });

  it("keeps the preview shown after a failed one", async () => {
    const server = fakeServer({
      "GET /api/minutes/templates": [],
      "GET /api/meetings/7/minutes/preview?template_type=summary": makePreview({ title: "Summary minutes" }),
    });
    renderMeetingRoute("/meetings/7/minutes");
    await userEvent.click(screen.getByRole("button", { name: "Preview" }));
    await screen.findByRole("heading", { name: "Summary minutes" });
    server.table["GET /api/meetings/7/minutes/preview?template_type=summary"] = failing;
    await userEvent.click(screen.getByRole("button", { name: "Preview" }));
    await vi.waitFor(() => expect(screen.getByRole("button", { name: "Preview" })).toBeEnabled());
    expect(screen.getByRole("heading", { name: "Summary minutes" })).toBeVisible();
  });

  async function render(preview: MinutesPreview) {
    fakeServer({
      "GET /api/minutes/templates": [],
      "GET /api/meetings/7/minutes/preview?template_type=summary": preview,
    });
    renderMeetingRoute("/meetings/7/minutes");
    await userEvent.click(screen.getByRole("button", { name: "Preview" }));
    return (await screen.findByRole("article", { name: "Minutes preview" })) as HTMLElement;
  }

  function lines(element: Element): string[] {
    return [...element.querySelectorAll("h2, h3, p")].map((line) => line.textContent ?? "");
  }

  it.each([
    [{ body_name: "Council", location: "Hall", scheduled_start: "2024-03-05T19:00:00" }, "Council | Hall | 2024-03-05T19:00:00"],
    [{ body_name: "", location: "Hall" }, "Hall"],
    [{}, ""],
  ])("header %j reads %j", async (fields, line) => {
    const article = await render(makePreview(fields));
    expect(lines(article).slice(0, 2)).toEqual(["Regular Meeting", line]);
  });

  const rollCall = (fields: Partial<MinutesSection>): MinutesSection => ({ type: "roll_call", ...fields });
  const item = (fields: Partial<MinutesSection>): MinutesSection => ({ type: "agenda_item", title: "Budget", ...fields });
  const motion = { text: "Adopt", status: "passed", yea: 3, nay: 0, abstain: 1 };

  it.each([
    [rollCall({ present: ["Ada", "Bea"], absent: ["Cy"], quorum: true }), ["Roll Call", "Present: Ada, Bea", "Absent: Cy", "Quorum: Yes"]],
    [rollCall({ present: [], absent: [], quorum: false }), ["Roll Call", "Quorum: No"]],
    [rollCall({ present: ["Ada"] }), ["Roll Call", "Present: Ada", "Quorum: No"]],
    [item({ item_number: 3 }), ["3. Budget"]],
    [item({ item_number: 0 }), ["Budget"]],
    [item({ description: "Second reading" }), ["Budget", "Second reading"]],
    [item({ motions: [{ ...motion, moved_by: "Ada", seconded_by: "Bea" }] }),
      ["Budget", "MOTION: Adopt", "Moved by: Ada | Seconded by: Bea", "Result: PASSED (Yea: 3, Nay: 0, Abstain: 1)"]],
    [item({ motions: [{ ...motion, moved_by: "Ada" }] }),
      ["Budget", "MOTION: Adopt", "Moved by: Ada | Seconded by: ", "Result: PASSED (Yea: 3, Nay: 0, Abstain: 1)"]],
    [item({ motions: [{ ...motion, seconded_by: "Bea", status: "failed", yea: 0, abstain: 0 }] }),
      ["Budget", "MOTION: Adopt", "Result: FAILED (Yea: 0, Nay: 0, Abstain: 0)"]],
    [item({ discussion: [{ speaker: "Ada", text: "I move we adopt." }] }), ["Budget", "[Ada]: I move we adopt."]],
    [{ type: "closing", title: "Ignored" } as unknown as MinutesSection, []],
  ])("section %j reads %j", async (section, expected) => {
    const article = await render(makePreview({ sections: [section] }));
    expect(lines(article.querySelector("section") as Element)).toEqual(expected);
  });

  it("sets the speaker of a discussion line in the primary colour", async () => {
    const article = await render(makePreview({ sections: [item({ discussion: [{ speaker: "Ada", text: "Yes." }] })] }));
    expect(article.querySelector("strong.text-primary-400")?.textContent).toBe("[Ada]:");
  });
});
