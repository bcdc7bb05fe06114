import { fireEvent, render, screen } from "@testing-library/react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { MemoryRouter, useLocation, useNavigationType } from "react-router";
import { AppRoutes } from "./routes";
import { apiClient } from "../api/ApiClient";

// The page chunks are loaded once up front, so that their first transform does not count against
// the time a test waits for a page.
beforeAll(async () => {
  await import("../transcribe/transcribePages");
  await import("../meetings/meetingsPages");
  await import("../editorial/editorialPages");
  await import("../settings/settingsPages");
  await import("../editor/editorPages");
  await import("../search/searchPages");
  await import("../archive/archivePages");
});

function Where() {
  const location = useLocation();
  return (
    <output data-testid="where">
      {location.pathname} {useNavigationType()}
    </output>
  );
}

function renderAt(path: string) {
  render(
    <MemoryRouter initialEntries={[path]}>
      <AppRoutes />
      <Where />
    </MemoryRouter>,
  );
}

describe("route table", () => {
  it.each([
    ["/", "Transcribe"],
    ["/editorial", "Editorial Review"],
    ["/results", "Results"],
    ["/speakers", "Speaker Profiles"],
    ["/search", "Search Transcripts"],
    ["/meetings", "Meetings"],
    ["/archive", "Meeting Archive"],
    ["/settings", "Settings"],
    // Letter case and one trailing "/" are ignored.
    ["/settings/", "Settings"],
    ["/SETTINGS/", "Settings"],
  ])("%s shows %s", async (path, title) => {
    renderAt(path);
    expect(await screen.findByRole("heading", { level: 1 })).toHaveTextContent(title);
    expect(screen.getByTestId("where")).toHaveTextContent(`${path} POP`);
  });

  // The segment editor loads the document and segment named by its decoded parameters.
  it.each([
    ["/editorial/12/segment/7", "12", "7"],
    ["/editorial/d%C3%A9j%C3%A0/segment/s%231", "déjà", "s#1"],
  ])("%s opens segment editor for document %s, segment %s", async (path, docId, segmentId) => {
    const segments = vi.spyOn(apiClient, "listDocumentSegments").mockResolvedValue([]);
    const waveform = vi.spyOn(apiClient, "getWaveform").mockResolvedValue({ peaks: [] });
    vi.spyOn(apiClient, "listProfiles").mockResolvedValue([]);
    renderAt(path);
    await vi.waitFor(() => expect(segments).toHaveBeenCalledWith(docId));
    expect(waveform).toHaveBeenCalledWith(segmentId);
    expect(screen.getByText("Loading segment...")).toBeVisible();
  });

  // The result page loads the job named by its decoded parameter.
  it.each([
    ["/results/42", "42"],
    ["/results/job%20one", "job one"],
    ["/results/a%2Fb", "a/b"],
    ["/RESULTS/42/", "42"],
  ])("%s opens the result of job %s", async (path, jobId) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const load = vi.spyOn(apiClient, "getJobResult").mockRejectedValue(new Error("Job not found"));
    renderAt(path);
    await vi.waitFor(() => expect(load).toHaveBeenCalledWith(jobId));
    expect(screen.getByTestId("where")).toHaveTextContent(`${path} POP`);
  });

  // The meeting pages load the meeting named by their decoded parameter.
  it.each([
    ["/meetings/7", "getMeeting", "7"],
    ["/meetings/m%201", "getMeeting", "m 1"],
    ["/meetings/7/roll-call", "listAttendees", "7"],
    ["/Meetings/9/Voting", "listMotions", "9"],
    ["/meetings/a%2Fb/minutes/", "previewMinutes", "a/b"],
  ] as const)("%s asks %s for meeting %s", async (path, operation, meetingId) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const load = vi.spyOn(apiClient, operation).mockRejectedValue(new Error("Meeting not found"));
    vi.spyOn(apiClient, "listMinutesTemplates").mockResolvedValue([]);
    renderAt(path);
    if (operation === "previewMinutes") fireEvent.click(await screen.findByRole("button", { name: "Preview" }));
    await vi.waitFor(() => expect(load).toHaveBeenCalledWith(meetingId, ...(operation === "previewMinutes" ? ["summary"] : [])));
    expect(screen.getByTestId("where")).toHaveTextContent(`${path} POP`);
  });

  it.each([
    ["/editorial/12", "12"],
    ["/editorial/d%C3%A9j%C3%A0", "déjà"],
  ])("%s opens editorial document %s", async (path, docId) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const load = vi.spyOn(apiClient, "getDocument").mockRejectedValue(new Error("Document not found"));
    renderAt(path);
    await vi.waitFor(() => expect(load).toHaveBeenCalledWith(docId));
  });

  // The archive viewer loads the meeting named by its decoded parameter.
  it.each([
    ["/archive/3", "3"],
    ["/archive/m%20one", "m one"],
    ["/ARCHIVE/3/", "3"],
  ])("%s opens the archived meeting %s", async (path, meetingId) => {
    const load = vi.spyOn(apiClient, "getArchiveMeeting").mockRejectedValue(new Error("Meeting not found"));
    vi.spyOn(apiClient, "getArchiveTranscript").mockRejectedValue(new Error("Meeting not found"));
    vi.spyOn(apiClient, "getArchiveVideoSegments").mockRejectedValue(new Error("Meeting not found"));
    renderAt(path);
    await vi.waitFor(() => expect(load).toHaveBeenCalledWith(meetingId));
    expect(screen.getByTestId("where")).toHaveTextContent(`${path} POP`);
  });

  it.each([
    ["an unknown path", "/nothing"],
    ["a known path with an extra segment", "/settings/more"],
    ["a parameter route without its parameter", "/editorial/12/segment"],
    ["a broken escape in a parameter", "/results/%E0%A4%A"],
    ["a broken escape in a static segment", "/sett%ings"],
    ["a broken escape on a page with parameters", "/meetings/7/%zz"],
  ])("%s goes to the Transcribe page as a new history entry", async (_name, path) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    renderAt(path);
    expect(await screen.findByRole("heading", { level: 1 })).toHaveTextContent("Transcribe");
    expect(screen.getByTestId("where")).toHaveTextContent("/ PUSH");
  });
});
