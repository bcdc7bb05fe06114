import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeFetch, jsonReply } from "../test/fakeFetch";
import { FakeSocket, installFakeSocket } from "../test/fakeSocket";
import { ApiClient } from "./ApiClient";
import { path, pathSegment } from "./path";

const BASE = "http://127.0.0.1:8765";

describe("pathSegment", () => {
  it.each<[string | number, string]>([
    ["plain-id_1", "plain-id_1"],
    ["Council.vtt", "Council.vtt"],
    ["Council #1.vtt", "Council%20%231.vtt"],
    ["What?.srt", "What%3F.srt"],
    ["a/b", "a%2Fb"],
    ["a\\b", "a%5Cb"],
    ["50%", "50%25"],
    ["a+b&c=d", "a%2Bb%26c%3Dd"],
    ["Sitzung März", "Sitzung%20M%C3%A4rz"],
    ["会議", "%E4%BC%9A%E8%AD%B0"],
    ["...", "..."],
    [".hidden", ".hidden"],
    [42, "42"],
  ])("%s becomes %s", (value, encoded) => {
    expect(pathSegment(value)).toBe(encoded);
  });

  it.each([".", ".."])("refuses %s, which URL parsing would resolve to another path", (value) => {
    expect(() => pathSegment(value)).toThrow(`Invalid path segment: "${value}"`);
  });

  it("fills every placeholder of a path template and nothing else", () => {
    expect(path`/api/jobs/${"j 1"}/download/${"a#b.txt"}`).toBe("/api/jobs/j%201/download/a%23b.txt");
    expect(path`/api/health`).toBe("/api/health");
  });
});

// A name that would cut a raw path short (#, ?), reach into the next segment (/), or
// read as an escape (%).
const NAME = "A #1?/%é";
const SEG = "A%20%231%3F%2F%25%C3%A9";
const docx = new File(["PK"], "edited.docx");

// Every operation that puts an id or a name into its path, with that name in every place.
const PATH_ROWS: Array<[string, (c: ApiClient, v: string) => unknown, string]> = [
  ["getJob", (c, v) => c.getJob(v), "/api/jobs/{}"],
  ["getJobResult", (c, v) => c.getJobResult(v), "/api/jobs/{}/result"],
  ["deleteJob", (c, v) => c.deleteJob(v), "/api/jobs/{}"],
  ["downloadUrl", (c, v) => c.downloadUrl(v, v), "/api/jobs/{}/download/{}"],
  ["downloadFile", (c, v) => c.downloadFile(v, v), "/api/jobs/{}/download/{}"],
  ["subscribeProgress", (c, v) => c.subscribeProgress(v, () => {}), "/api/jobs/{}/progress"],
  ["downloadModel", (c, v) => c.downloadModel(v), "/api/models/{}/download"],
  ["speakerFeedback", (c, v) => c.speakerFeedback(v, "j1", "SPEAKER_00", true), "/api/speakers/profiles/{}/feedback"],
  ["deleteProfile", (c, v) => c.deleteProfile(v), "/api/speakers/profiles/{}"],
  ["renameProfile", (c, v) => c.renameProfile(v, "Ann"), "/api/speakers/profiles/{}?name=Ann"],
  ["getDocument", (c, v) => c.getDocument(v), "/api/editorial/documents/{}"],
  ["listDocumentSegments", (c, v) => c.listDocumentSegments(v), "/api/editorial/documents/{}/segments"],
  ["claimSegment", (c, v) => c.claimSegment(v, "Ann"), "/api/editorial/segments/{}/claim?editor_name=Ann"],
  ["releaseSegment", (c, v) => c.releaseSegment(v, "Ann"), "/api/editorial/segments/{}/release?editor_name=Ann"],
  ["startReview", (c, v) => c.startReview(v, "Ann"), "/api/editorial/segments/{}/start-review?editor_name=Ann"],
  ["saveEdit", (c, v) => c.saveEdit(v, "Ann", []), "/api/editorial/segments/{}/save-edit"],
  ["submitReview", (c, v) => c.submitReview(v, "Ann", []), "/api/editorial/segments/{}/submit-review"],
  ["mergeDocument", (c, v) => c.mergeDocument(v), "/api/editorial/documents/{}/merge"],
  ["segmentVideoUrl", (c, v) => c.segmentVideoUrl(v), "/api/editorial/segments/{}/video"],
  ["documentDownloadUrl", (c, v) => c.documentDownloadUrl(v, v), "/api/editorial/documents/{}/download/{}"],
  ["uploadEditedDocx", (c, v) => c.uploadEditedDocx(v, docx), "/api/editorial/documents/{}/upload-docx"],
  ["generateCaptions", (c, v) => c.generateCaptions(v), "/api/editorial/documents/{}/captions/generate"],
  ["previewCaptions", (c, v) => c.previewCaptions(v, 3), "/api/editorial/documents/{}/captions/preview?max_cues=3"],
  ["captionDownloadUrl", (c, v) => c.captionDownloadUrl(v, v), "/api/editorial/documents/{}/captions/{}"],
  ["updateIndexPoint", (c, v) => c.updateIndexPoint(v, {}), "/api/index-points/{}"],
  ["deleteIndexPoint", (c, v) => c.deleteIndexPoint(v), "/api/index-points/{}"],
  ["resolveAnnotation", (c, v) => c.resolveAnnotation(v), "/api/annotations/{}/resolve"],
  ["deleteAnnotation", (c, v) => c.deleteAnnotation(v), "/api/annotations/{}"],
  ["getWaveform", (c, v) => c.getWaveform(v), "/api/editor/waveform/{}"],
  ["regenerateWaveform", (c, v) => c.regenerateWaveform(v), "/api/editor/waveform/{}"],
  ["getMeeting", (c, v) => c.getMeeting(v), "/api/meetings/{}"],
  ["updateMeeting", (c, v) => c.updateMeeting(v, {}), "/api/meetings/{}"],
  ["deleteMeeting", (c, v) => c.deleteMeeting(v), "/api/meetings/{}"],
  ["publishMeeting", (c, v) => c.publishMeeting(v), "/api/meetings/{}/publish"],
  ["unpublishMeeting", (c, v) => c.unpublishMeeting(v), "/api/meetings/{}/unpublish"],
  ["listAttendees", (c, v) => c.listAttendees(v), "/api/meetings/{}/attendees"],
  ["addAttendee", (c, v) => c.addAttendee(v, { name: "Ann", role: "member" }), "/api/meetings/{}/attendees"],
  ["updateAttendee", (c, v) => c.updateAttendee(v, v, {}), "/api/meetings/{}/attendees/{}"],
  ["removeAttendee", (c, v) => c.removeAttendee(v, v), "/api/meetings/{}/attendees/{}"],
  ["updateRollCall", (c, v) => c.updateRollCall(v, []), "/api/meetings/{}/roll-call"],
  ["listAgenda", (c, v) => c.listAgenda(v), "/api/meetings/{}/agenda"],
  ["createAgendaItem", (c, v) => c.createAgendaItem(v, { title: "Call", item_type: "call_to_order", sort_order: 0 }), "/api/meetings/{}/agenda"],
  ["updateAgendaItem", (c, v) => c.updateAgendaItem(v, v, {}), "/api/meetings/{}/agenda/{}"],
  ["deleteAgendaItem", (c, v) => c.deleteAgendaItem(v, v), "/api/meetings/{}/agenda/{}"],
  ["listMotions", (c, v) => c.listMotions(v), "/api/meetings/{}/motions"],
  ["createMotion", (c, v) => c.createMotion(v, { motion_text: "Adopt" }), "/api/meetings/{}/motions"],
  ["updateMotion", (c, v) => c.updateMotion(v, v, {}), "/api/meetings/{}/motions/{}"],
  ["listVotes", (c, v) => c.listVotes(v, v), "/api/meetings/{}/motions/{}/votes"],
  ["bulkRecordVotes", (c, v) => c.bulkRecordVotes(v, v, []), "/api/meetings/{}/motions/{}/votes/bulk"],
  ["generateMinutes", (c, v) => c.generateMinutes(v, { template_type: "verbatim", format: "pdf" }), "/api/meetings/{}/minutes/generate"],
  ["previewMinutes", (c, v) => c.previewMinutes(v), "/api/meetings/{}/minutes/preview"],
  ["minutesDownloadUrl", (c, v) => c.minutesDownloadUrl(v, v), "/api/meetings/{}/minutes/download/{}"],
  ["getArchiveMeeting", (c, v) => c.getArchiveMeeting(v), "/api/archive/meetings/{}"],
  ["getArchiveTranscript", (c, v) => c.getArchiveTranscript(v), "/api/archive/meetings/{}/transcript"],
  ["getArchiveVideoSegments", (c, v) => c.getArchiveVideoSegments(v), "/api/archive/meetings/{}/video/segments"],
  ["archiveCaptionUrl", (c, v) => c.archiveCaptionUrl(v, v), "/api/archive/meetings/{}/captions/{}"],
];

describe("names in server paths", () => {
  let client: ApiClient;

  beforeEach(() => {
    client = new ApiClient();
    client.configure(BASE);
    installFakeSocket();
    vi.spyOn(URL, "createObjectURL").mockReturnValue("blob:fake");
    vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => {});
  });

  // The address an operation reaches: the URL it builds, the request it sends, or the
  // socket it opens.
  async function reached(call: (c: ApiClient) => unknown): Promise<string> {
    const calls = fakeFetch(() => jsonReply({}));
    const outcome = call(client);
    if (typeof outcome === "string") return outcome;
    if (outcome instanceof Promise) await outcome;
    if (calls.length > 0) return calls[0].url;
    return FakeSocket.opened[0].url;
  }

  it.each(PATH_ROWS)("%s sends each name as one encoded segment", async (_op, call, template) => {
    const url = await reached((c) => call(c, NAME));
    const origin = template.endsWith("/progress") ? BASE.replace(/^http/, "ws") : BASE;
    expect(url).toBe(origin + template.replaceAll("{}", SEG));
    // Read back the way the server reads it: the name is whole, in its own segments.
    const parsed = new URL(url);
    expect(parsed.hash).toBe("");
    const names = parsed.pathname.split("/").map(decodeURIComponent).filter((s) => s === NAME);
    expect(names).toHaveLength(template.split("{}").length - 1);
  });

  it.each([".", ".."])("a name %s sends nothing instead of reaching the parent path", async (name) => {
    const calls = fakeFetch(() => jsonReply({}));
    // Removing an attendee named ".." would otherwise delete the meeting itself.
    await expect(async () => client.removeAttendee("m1", name)).rejects.toThrow("Invalid path segment");
    expect(() => client.archiveCaptionUrl(name, "vtt")).toThrow("Invalid path segment");
    expect(calls).toHaveLength(0);
  });
});
