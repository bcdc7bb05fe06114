import { render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { MemoryRouter, useLocation, useNavigationType } from "react-router";
import { AppRoutes } from "./routes";
import { apiClient } from "../api/ApiClient";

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

function paramsShown(): Record<string, string> {
  const shown: Record<string, string> = {};
  for (const element of document.querySelectorAll("[data-param]")) {
    shown[element.getAttribute("data-param")!] = element.textContent ?? "";
  }
  return shown;
}

describe("route table", () => {
  it.each([
    ["/", "Transcribe", {}],
    ["/editorial", "Editorial Review", {}],
    ["/editorial/12", "Editorial Document", { docId: "12" }],
    ["/editorial/12/segment/7", "Segment Editor", { docId: "12", segmentId: "7" }],
    ["/results", "Results", {}],
    ["/speakers", "Speaker Profiles", {}],
    ["/search", "Search Transcripts", {}],
    ["/meetings", "Meetings", {}],
    ["/meetings/7", "Meeting Detail", { meetingId: "7" }],
    ["/meetings/7/roll-call", "Roll Call", { meetingId: "7" }],
    ["/meetings/7/voting", "Voting Panel", { meetingId: "7" }],
    ["/meetings/7/minutes", "Generate Minutes", { meetingId: "7" }],
    ["/archive", "Meeting Archive", {}],
    ["/settings", "Settings", {}],
    // Letter case and one trailing "/" are ignored.
    ["/settings/", "Settings", {}],
    ["/SETTINGS/", "Settings", {}],
    ["/Meetings/9/Voting", "Voting Panel", { meetingId: "9" }],
    // Parameters are decoded segment by segment.
    ["/editorial/d%C3%A9j%C3%A0/segment/s%231", "Segment Editor", { docId: "déjà", segmentId: "s#1" }],
  ])("%s shows %s", (path, title, params) => {
    renderAt(path);
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent(title);
    expect(paramsShown()).toEqual(params);
    expect(screen.getByTestId("where")).toHaveTextContent(`${path} POP`);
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
  ])("%s goes to the Transcribe page as a new history entry", (_name, path) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    renderAt(path);
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Transcribe");
    expect(screen.getByTestId("where")).toHaveTextContent("/ PUSH");
  });
});
