import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient } from "../api/ApiClient";
import type { Job, JobResult } from "../api/operations/jobs";
import type { SpeakerProfile } from "../api/operations/speakers";
import { useAppStore } from "../api/useAppStore";
import { renderWithStore } from "../test/renderWithStore";
import { installFakeSocket } from "../test/fakeSocket";
import { makeJob, makeLine, makeProfile, makeResult } from "../test/factories";
import { deferred } from "../test/deferred";
import { JumpTo } from "../test/routerProbes";
import { PageRoutes } from "../test/PageRoutes";
import { ROW_HEIGHT, VIEWPORT_HEIGHT } from "../test/layout";

const JOB = makeJob({ id: "j1", original_filename: "meeting.wav" });

function renderResult(result: JobResult | undefined, route = "/results/j1", jobs: Job[] = [JOB]) {
  const results: Record<string, JobResult> = result === undefined ? {} : { j1: result };
  return renderWithStore(<PageRoutes />, { route, state: { connected: true, jobs, results } });
}

function lineTexts() {
  return screen.queryAllByTestId("transcript-line").map((row) => row.textContent);
}

/** The text column of each shown row. */
function shownTexts() {
  return screen.queryAllByTestId("transcript-line").map((row) => row.lastElementChild?.textContent);
}

function chipTexts() {
  return screen.queryAllByTestId("speaker-chip").map((chip) => chip.textContent);
}

function stubClipboard(writeText: (text: string) => Promise<void>) {
  const spy = vi.fn(writeText);
  Object.defineProperty(navigator, "clipboard", { value: { writeText: spy }, configurable: true });
  return spy;
}

beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
  apiClient.configure("http://127.0.0.1:8765");
  installFakeSocket();
});

describe("list of results", () => {
  it("lists the completed jobs in the store's order and opens one", async () => {
    const jobs = [
      makeJob({ id: "x", status: "complete", original_filename: "first.wav", model: "tiny" }),
      makeJob({ id: "y", status: "failed", original_filename: "broken.wav" }),
      makeJob({ id: "z", status: "processing", original_filename: "running.wav" }),
      makeJob({ id: "w", status: "complete", original_filename: "second.mp4", model: "small", completed_at: null }),
    ];
    vi.spyOn(apiClient, "getJobResult").mockResolvedValue(makeResult());
    renderWithStore(<PageRoutes />, { route: "/results", state: { jobs } });
    const buttons = screen.getAllByRole("button");
    expect(buttons.map((b) => b.textContent)).toEqual(["first.wavtiny · just now", "second.mp4small · just now"]);
    await userEvent.click(buttons[1]);
    expect(screen.getByTestId("where")).toHaveTextContent("/results/w");
  });

  it("says so when nothing is complete", () => {
    renderWithStore(<PageRoutes />, { route: "/results", state: { jobs: [makeJob({ status: "queued" })] } });
    expect(screen.getByText("No completed transcriptions yet")).toBeVisible();
  });
});

describe("transcript view", () => {
  const result = makeResult({
    duration: 3725,
    segments: [
      makeLine(0, "SPEAKER_00", "Welcome to the budget hearing"),
      makeLine(65.5, "SPEAKER_01", "Hello"),
      makeLine(70, "SPEAKER_00", "Alice will present the numbers"),
    ],
    speakers: ["SPEAKER_00", "SPEAKER_01"],
    speaker_matches: { SPEAKER_01: "Alice" },
  });

  it("shows the summary, the chips with matched names and one row per line", () => {
    renderResult(result);
    expect(screen.getByRole("heading", { name: "meeting.wav" })).toBeVisible();
    expect(screen.getByText("1:02:05 · 3 segments · 2 speakers")).toBeVisible();
    const chips = screen.getAllByTestId("speaker-chip");
    expect(chipTexts()).toEqual(["SPEAKER_00", "AliceSPEAKER_01"]);
    expect(chips[0].className).toContain("bg-blue-500/20");
    expect(chips[1].className).toContain("bg-emerald-500/20");
    expect(lineTexts()).toEqual([
      "00:00:00.000SPEAKER_00Welcome to the budget hearing",
      "00:01:05.500AliceHello",
      "00:01:10.000SPEAKER_00Alice will present the numbers",
    ]);
  });

  it.each([
    ["", [0, 65.5, 70]],
    ["BUDGET", [0]],
    ["speaker_01", [65.5]],
    ["alice", [70]], // a display name is not searched; the text mentioning Alice is
    ["nothing like this", []],
  ])("a search for %j shows the matching lines", async (search, starts) => {
    renderResult(result);
    if (search !== "") await userEvent.type(screen.getByPlaceholderText("Search transcript..."), search);
    const expected = result.segments.filter((l) => starts.includes(l.start)).map((l) => l.text);
    expect(shownTexts()).toEqual(expected);
  });

  it("copies every line with display names, whatever the search shows", async () => {
    const write = stubClipboard(async () => {});
    renderResult(result);
    await userEvent.type(screen.getByPlaceholderText("Search transcript..."), "hello");
    await userEvent.click(screen.getByRole("button", { name: "Copy" }));
    expect(write).toHaveBeenCalledWith(
      "[00:00:00.000] SPEAKER_00: Welcome to the budget hearing\n[00:01:05.500] Alice: Hello\n[00:01:10.000] SPEAKER_00: Alice will present the numbers",
    );
  });

  it.each([
    ["succeeds", async () => {}, "Copied"],
    ["is refused", async () => Promise.reject(new DOMException("denied", "NotAllowedError")), "Copy"],
  ])("when the clipboard write %s the button reads %s", async (_, writeText, label) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    stubClipboard(writeText);
    renderResult(result);
    await userEvent.click(screen.getByRole("button", { name: "Copy" }));
    expect(await screen.findByRole("button", { name: label })).toBeVisible();
  });

  it("reads Copy again two seconds after the first of two clicks", async () => {
    vi.useFakeTimers();
    stubClipboard(async () => {});
    renderResult(result);
    const button = screen.getByRole("button", { name: "Copy" });
    await act(async () => button.click());
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    await act(async () => button.click());
    expect(button).toHaveTextContent("Copied");
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(button).toHaveTextContent("Copy");
  });

  it("offers each output file and downloads it by name", async () => {
    const download = vi.spyOn(apiClient, "downloadFile").mockResolvedValue();
    renderResult(makeResult({ output_files: { json: "m.json", txt: "m.txt", srt: "m.srt" } }));
    await userEvent.click(screen.getByRole("button", { name: ".srt" }));
    expect(screen.getAllByRole("button", { name: /^\./ }).map((b) => b.textContent)).toEqual([".json", ".txt", ".srt"]);
    expect(download).toHaveBeenCalledWith("j1", "m.srt");
  });

  it("shows no chip row for a result without speakers", () => {
    renderResult(makeResult({ speakers: [], segments: [makeLine(0, "", "Just words")] }));
    expect(screen.queryByTestId("speaker-chips")).toBeNull();
    expect(lineTexts()).toHaveLength(1);
  });
});

describe("loading a result", () => {
  it("loads once and shows Loading... until it arrives", async () => {
    const reply = deferred<JobResult>();
    const load = vi.spyOn(apiClient, "getJobResult").mockReturnValue(reply.promise);
    renderResult(undefined);
    expect(screen.getByText("Loading...")).toBeVisible();
    // Another job's result arriving must not start a second request for this one.
    act(() => useAppStore.setState({ results: { other: makeResult() } }));
    await act(async () => reply.resolve(makeResult({ segments: [makeLine(1, "S", "Loaded text")] })));
    expect(screen.getByText("Loaded text")).toBeVisible();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("shows a failed load and tries again when the job is opened again later", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const load = vi
      .spyOn(apiClient, "getJobResult")
      .mockRejectedValueOnce(new Error("Result not ready"))
      .mockResolvedValueOnce(makeResult({ segments: [makeLine(1, "S", "Now it is here")] }));
    renderResult(undefined);
    expect(await screen.findByText("Failed to load result")).toBeVisible();
    expect(screen.getByText("Result not ready")).toBeVisible();
    expect(screen.getByText("0:00 · 0 segments · 0 speakers")).toBeVisible();
    expect(screen.queryByRole("button", { name: /^\./ })).toBeNull();
    expect(load).toHaveBeenCalledTimes(1);

    await userEvent.click(screen.getByRole("button", { name: "Back" }));
    await userEvent.click(screen.getByRole("button", { name: /meeting\.wav/ }));
    expect(await screen.findByText("Now it is here")).toBeVisible();
    expect(load).toHaveBeenCalledTimes(2);
  });

  it("tries again when the shown job's status changes", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const load = vi
      .spyOn(apiClient, "getJobResult")
      .mockRejectedValueOnce(new Error("HTTP 409"))
      .mockResolvedValueOnce(makeResult({ segments: [makeLine(1, "S", "Complete now")] }));
    renderResult(undefined, "/results/j1", [{ ...JOB, status: "processing" }]);
    expect(await screen.findByText("HTTP 409")).toBeVisible();
    expect(load).toHaveBeenCalledTimes(1);
    act(() => useAppStore.setState({ jobs: [JOB] }));
    expect(await screen.findByText("Complete now")).toBeVisible();
    expect(load).toHaveBeenCalledTimes(2);
  });

  it("shows an empty title for a job missing from the list and still loads its result", async () => {
    vi.spyOn(apiClient, "getJobResult").mockResolvedValue(makeResult({ segments: [makeLine(0, "S", "Orphan")] }));
    renderResult(undefined, "/results/j1", []);
    expect(await screen.findByText("Orphan")).toBeVisible();
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("");
  });
});

describe("speaker enrolment", () => {
  const result = makeResult({
    segments: [makeLine(0, "SPEAKER_00", "One"), makeLine(2, "SPEAKER_01", "Two"), makeLine(4, "SPEAKER_00", "Three")],
  });

  async function clickEnroll(label = "SPEAKER_00") {
    await userEvent.click(screen.getByRole("button", { name: `Save voice profile of ${label}` }));
  }

  async function openPanel(label = "SPEAKER_00") {
    await clickEnroll(label);
    return screen.getByLabelText("Profile name");
  }

  it.each([
    ["exactly 100 characters after trimming", `  ${"a".repeat(100)}  `, "a".repeat(100), null],
    ["101 characters", "b".repeat(101), null, "Name must be 100 characters or less"],
  ])("a name of %s", async (_, typed, sent, message) => {
    const enroll = vi.spyOn(apiClient, "enrollSpeaker").mockResolvedValue(makeProfile());
    vi.spyOn(apiClient, "listProfiles").mockResolvedValue([]);
    renderResult(result);
    const box = await openPanel();
    await userEvent.click(box);
    await userEvent.paste(typed);
    await userEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(enroll.mock.calls).toEqual(sent === null ? [] : [["j1", "SPEAKER_00", sent]]);
    if (message) expect(screen.getByRole("alert")).toHaveTextContent(message);
  });

  it("keeps Save disabled and Enter idle for a name of blanks", async () => {
    const enroll = vi.spyOn(apiClient, "enrollSpeaker").mockResolvedValue(makeProfile());
    renderResult(result);
    const box = await openPanel();
    await userEvent.type(box, "   {Enter}");
    expect(screen.getByRole("button", { name: "Save" })).toBeDisabled();
    expect(enroll).not.toHaveBeenCalled();
  });

  it("shows the new name at once in the chip and every line of the speaker", async () => {
    vi.spyOn(apiClient, "enrollSpeaker").mockResolvedValue(makeProfile());
    const profiles = vi.spyOn(apiClient, "listProfiles").mockResolvedValue([makeProfile({ name: "Maria" })]);
    renderResult(result);
    await userEvent.type(await openPanel(), "Maria{Enter}");
    await waitFor(() => expect(chipTexts()).toEqual(["MariaSPEAKER_00", "SPEAKER_01"]));
    expect(lineTexts()).toEqual(["00:00:00.000MariaOne", "00:00:02.000SPEAKER_01Two", "00:00:04.000MariaThree"]);
    expect(screen.queryByTestId("enroll-panel")).toBeNull();
    expect(profiles).toHaveBeenCalledTimes(1);
    expect(useAppStore.getState().profiles.map((p) => p.name)).toEqual(["Maria"]);
  });

  it("sends one enrolment for a double click and holds Save while it runs", async () => {
    const reply = deferred<SpeakerProfile>();
    const enroll = vi.spyOn(apiClient, "enrollSpeaker").mockReturnValue(reply.promise);
    vi.spyOn(apiClient, "listProfiles").mockResolvedValue([]);
    renderResult(result);
    await userEvent.type(await openPanel(), "Maria");
    const save = screen.getByRole("button", { name: "Save" });
    await userEvent.dblClick(save);
    await userEvent.type(screen.getByLabelText("Profile name"), "{Enter}");
    expect(enroll).toHaveBeenCalledTimes(1);
    expect(save).toBeDisabled();
    await act(async () => reply.resolve(makeProfile()));
    expect(screen.queryByTestId("enroll-panel")).toBeNull();
  });

  it.each([
    [
      "an embedding failure",
      "Server error: Failed to extract speaker embedding for SPEAKER_00",
      "Could not extract voice profile. The audio file may have been deleted from the server. Try re-transcribing the file, or ask the server admin to check the results directory.",
    ],
    [
      "a missing audio file",
      "Audio file not found: /data/x.wav",
      "Audio file not found on the server. The results may have been cleaned up. Re-transcribe the file to create a fresh audio copy.",
    ],
    ["any other refusal", "Speaker label not in result", "Speaker label not in result"],
    ["a failure without a message", "", "Enrollment failed"],
  ])("%s is shown next to the panel's buttons, which stay open", async (_, message, shown) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(apiClient, "enrollSpeaker").mockRejectedValue(new Error(message));
    renderResult(result);
    await userEvent.type(await openPanel(), "Maria{Enter}");
    expect(await screen.findByRole("alert")).toHaveTextContent(shown);
    expect(screen.getByLabelText("Profile name")).toHaveValue("Maria");
    expect(console.error).toHaveBeenCalledWith("Enroll failed:", expect.any(Error));
  });

  it("suggests the first five profile names and narrows them as the user types", async () => {
    const names = ["Alice", "Bob", "Carol", "Dave", "Eve", "Malice"];
    renderWithStore(<PageRoutes />, {
      route: "/results/j1",
      state: { jobs: [JOB], results: { j1: result }, profiles: names.map((name) => makeProfile({ name })) },
    });
    const box = await openPanel();
    await userEvent.click(box);
    const options = () => screen.queryAllByRole("option").map((o) => o.textContent);
    expect(options()).toEqual(names.slice(0, 5));
    await userEvent.type(box, "LIC");
    expect(options()).toEqual(["Alice", "Malice"]);
    await userEvent.click(screen.getByRole("button", { name: "Malice" }));
    expect(box).toHaveValue("Malice");
    expect(options()).toEqual([]);
    await userEvent.click(box);
    expect(options()).toEqual(["Malice"]);
    await userEvent.click(screen.getByPlaceholderText("Search transcript..."));
    expect(options()).toEqual([]);
  });

  it("closes the panel on a second click of its label and on Cancel", async () => {
    renderResult(result);
    await clickEnroll();
    await clickEnroll();
    expect(screen.queryByTestId("enroll-panel")).toBeNull();
    await clickEnroll("SPEAKER_01");
    expect(screen.getByTestId("enroll-panel")).toHaveTextContent("Save SPEAKER_01's voice as:");
    await userEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByTestId("enroll-panel")).toBeNull();
  });

  it.each([
    [
      "through the list",
      async () => {
        await userEvent.click(screen.getByRole("button", { name: "Back" }));
        await userEvent.click(screen.getByRole("button", { name: /other\.wav/ }));
      },
    ],
    ["directly, while the page stays shown", () => userEvent.click(screen.getByRole("button", { name: "jump" }))],
  ])("does not carry names given on one job over to another job's same labels, moving %s", async (_, move) => {
    vi.spyOn(apiClient, "enrollSpeaker").mockResolvedValue(makeProfile());
    vi.spyOn(apiClient, "listProfiles").mockResolvedValue([]);
    const other = makeJob({ id: "j2", original_filename: "other.wav" });
    renderWithStore(
      <>
        <PageRoutes />
        <JumpTo path="/results/j2" />
      </>,
      { route: "/results/j1", state: { jobs: [JOB, other], results: { j1: result, j2: result } } },
    );
    await userEvent.type(await openPanel(), "Maria{Enter}");
    await waitFor(() => expect(chipTexts()).toEqual(["MariaSPEAKER_00", "SPEAKER_01"]));
    await userEvent.type(screen.getByPlaceholderText("Search transcript..."), "One");
    await clickEnroll("SPEAKER_01");
    await move();
    expect(screen.getByRole("heading", { name: "other.wav" })).toBeVisible();
    expect(chipTexts()).toEqual(["SPEAKER_00", "SPEAKER_01"]);
    expect(screen.getByPlaceholderText("Search transcript...")).toHaveValue("");
    expect(screen.queryByTestId("enroll-panel")).toBeNull();
    expect(within(screen.getByTestId("transcript")).getAllByTestId("transcript-line")).toHaveLength(3);
  });
});

describe("a 100-character name without blanks", () => {
  const longName = "N".repeat(100);
  const result = makeResult({
    segments: [makeLine(0, "SPEAKER_00", "Opening"), makeLine(2, "SPEAKER_00", "Closing")],
    speakers: ["SPEAKER_00"],
    speaker_matches: { SPEAKER_00: longName },
  });

  it.each([
    ["the speaker chip", () => [within(screen.getByTestId("speaker-chip")).getByText(longName)]],
    ["every transcript badge", () => screen.getAllByTestId("transcript-line").map((row) => within(row).getByText(longName))],
  ])("is cut inside %s, with the whole name on hover", (_n, shown) => {
    renderResult(result);
    const elements = shown();
    expect(elements.length).toBeGreaterThan(0);
    for (const element of elements) {
      expect(element).toHaveClass("truncate");
      expect(element.closest("[title]")?.getAttribute("title")).toContain(longName);
    }
  });
});

describe("an enrolment failure", () => {
  it.each([
    ["Failed to extract speaker embedding: too little clear speech of \"SPEAKER_00\"", /Could not extract voice profile/],
    ["Audio file not found for job j1", /Audio file not found on the server/],
  ])("%s shows below the name field, not beside it", async (detail, text) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(apiClient, "enrollSpeaker").mockRejectedValue(new Error(detail));
    renderResult(makeResult());
    await userEvent.click(screen.getByRole("button", { name: "Save voice profile of SPEAKER_00" }));
    const field = screen.getByLabelText("Profile name");
    await userEvent.type(field, "Maria{Enter}");
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent(text);
    const row = field.closest('[data-testid="enroll-row"]') as HTMLElement;
    expect(row).not.toBeNull();
    expect(row).not.toContainElement(alert);
    expect(screen.getByTestId("enroll-panel")).toContainElement(alert);
  });
});


describe("a 10,000-line transcript", () => {
  const result = makeResult({
    segments: Array.from({ length: 10_000 }, (_, i) => makeLine(i * 3, `SPEAKER_0${i % 2}`, `Line ${i}`)),
    speakers: ["SPEAKER_00", "SPEAKER_01"],
  });
  const scrollPageTo = (top: number) =>
    act(() => {
      document.documentElement.scrollTop = top;
      fireEvent.scroll(document.documentElement);
    });

  it("draws only the lines in and near the view, and the others as the page scrolls to them", () => {
    renderResult(result);
    const first = shownTexts();
    expect(first[0]).toBe("Line 0");
    expect(first.length).toBeGreaterThanOrEqual(VIEWPORT_HEIGHT / ROW_HEIGHT);
    expect(first.length).toBeLessThan(100);
    scrollPageTo(5000 * ROW_HEIGHT);
    const middle = shownTexts();
    expect(middle).not.toContain("Line 0");
    expect(middle).not.toContain("Line 9999");
    // One unbroken run of lines, whose place the padding above keeps in the page's height.
    const numbers = middle.map((text) => Number(text?.slice(5)));
    expect(numbers).toEqual(numbers.map((_, i) => numbers[0]! + i));
    expect(parseFloat(screen.getByTestId("transcript").style.paddingTop)).toBeGreaterThan(4000 * ROW_HEIGHT);
    scrollPageTo(10_000 * ROW_HEIGHT);
    expect(shownTexts().at(-1)).toBe("Line 9999");
    scrollPageTo(0);
    expect(shownTexts()[0]).toBe("Line 0");
  });

  it("filters all of the lines, also those never drawn", async () => {
    renderResult(result);
    await userEvent.type(screen.getByPlaceholderText("Search transcript..."), "Line 9999");
    await waitFor(() => expect(shownTexts()).toEqual(["Line 9999"]));
    await userEvent.clear(screen.getByPlaceholderText("Search transcript..."));
    await waitFor(() => expect(shownTexts()[0]).toBe("Line 0"));
  });
});
