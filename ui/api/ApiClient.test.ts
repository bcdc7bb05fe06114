import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeFetch, jsonReply, type FetchCall } from "../test/fakeFetch";
import { FakeSocket, installFakeSocket } from "../test/fakeSocket";
import { ApiClient, OPERATION_MODULES } from "./ApiClient";
import type { JobOptions } from "./operations/jobs";
import type { Meeting } from "./types";
import type { WatchConfig } from "./operations/watch";

const BASE = "http://127.0.0.1:8765";

type Kind = "json" | "multipart" | "url" | "download" | "socket";

interface Row {
  op: string;
  call: (client: ApiClient) => unknown;
  kind?: Kind;
  method?: string;
  /** Full URL expected (the base is prefixed). */
  path: string;
  /** Parsed JSON body, or the multipart fields in order; undefined means no body. */
  body?: unknown;
  /** JSON reply handed back by the fake server; undefined means an empty 200. */
  reply?: unknown;
  result?: unknown;
}

const file = new File(["abc"], "talk.wav", { type: "audio/wav" });
const docx = new File(["PK"], "edited.docx");
const LIST = [{ id: "1" }, { id: "2" }];
const OBJ = { id: "7", extra: true };
const WHOLE = { accepted: 3 };
const IGNORED = { ignored: true };
const LINES = [{ start: 0, end: 1.5, speaker: "SPEAKER_00", text: "Hello", keep: 1 }];
const WATCH: WatchConfig = {
  enabled: true, infolder: "/in", outfolder: "/out", poll_interval: 10, default_model: "base",
  default_diarize: true, auto_delete_source: false, output_name_template: "{original}",
  default_output_formats: ["json"], editorial_mode: false, editorial_overlap_seconds: 2.5,
  video_dir: "/v", preserve_video: true,
};

// One row per operation. "nothing" results get a reply body to prove it is not passed on.
const ROWS: Row[] = [
  // Server information and jobs
  { op: "health", call: (c) => c.health(), path: "/api/health", reply: { gpu: { available: false }, system: { platform: "Linux" } }, result: { gpu: { available: false }, system: { platform: "Linux" } } },
  { op: "submitJob", kind: "multipart", call: (c) => c.submitJob(file, { model: "small", language: "en", num_speakers: 2, diarize: false, output_formats: ["json", "txt"], output_name_template: "{original}_{date}" }), method: "POST", path: "/api/jobs", body: [["file", file], ["model", "small"], ["language", "en"], ["num_speakers", "2"], ["diarize", "false"], ["output_formats", '["json","txt"]'], ["output_name_template", "{original}_{date}"]], reply: OBJ, result: OBJ },
  { op: "listJobs", call: (c) => c.listJobs(), path: "/api/jobs", reply: LIST, result: LIST },
  { op: "getJob", call: (c) => c.getJob("j 1"), path: "/api/jobs/j%201", reply: OBJ, result: OBJ },
  { op: "getJobResult", call: (c) => c.getJobResult("j1"), path: "/api/jobs/j1/result", reply: OBJ, result: OBJ },
  { op: "deleteJob", call: (c) => c.deleteJob("j1"), method: "DELETE", path: "/api/jobs/j1", reply: IGNORED, result: undefined },
  { op: "downloadUrl", kind: "url", call: (c) => c.downloadUrl("j 1", "out file.txt"), path: "/api/jobs/j%201/download/out%20file.txt", result: `${BASE}/api/jobs/j%201/download/out%20file.txt` },
  { op: "downloadFile", kind: "download", call: (c) => c.downloadFile("j1", "talk.srt"), path: "/api/jobs/j1/download/talk.srt", result: undefined },
  { op: "_triggerDownload", kind: "download", call: (c) => c._triggerDownload(`${BASE}/api/editorial/documents/d1/download/a.docx`, "a.docx"), path: "/api/editorial/documents/d1/download/a.docx", result: undefined },
  { op: "subscribeProgress", kind: "socket", call: (c) => c.subscribeProgress("j1", () => {}), path: "ws://127.0.0.1:8765/api/jobs/j1/progress" },

  // Models, speaker profiles and the watch folder
  { op: "listModels", call: (c) => c.listModels(), path: "/api/models", reply: { models: LIST }, result: LIST },
  { op: "downloadModel", call: (c) => c.downloadModel("large-v3"), method: "POST", path: "/api/models/large-v3/download", reply: IGNORED, result: undefined },
  { op: "listProfiles", call: (c) => c.listProfiles(), path: "/api/speakers/profiles", reply: LIST, result: LIST },
  { op: "enrollSpeaker", call: (c) => c.enrollSpeaker("j1", "SPEAKER_01", "Ann"), method: "POST", path: "/api/speakers/profiles/enroll", body: { job_id: "j1", speaker_label: "SPEAKER_01", name: "Ann" }, reply: WHOLE, result: WHOLE },
  { op: "identifySpeakers", call: (c) => c.identifySpeakers("j 1&x"), method: "POST", path: "/api/speakers/profiles/identify?job_id=j 1&x", reply: WHOLE, result: WHOLE },
  { op: "speakerFeedback", call: (c) => c.speakerFeedback("p1", "j1", "SPEAKER_00", false), method: "POST", path: "/api/speakers/profiles/p1/feedback", body: { job_id: "j1", speaker_label: "SPEAKER_00", profile_id: "p1", correct: false }, reply: IGNORED, result: undefined },
  { op: "deleteProfile", call: (c) => c.deleteProfile("p1"), method: "DELETE", path: "/api/speakers/profiles/p1", reply: IGNORED, result: undefined },
  { op: "renameProfile", call: (c) => c.renameProfile("p1", "Ann & Bob"), method: "PUT", path: "/api/speakers/profiles/p1?name=Ann%20%26%20Bob", reply: IGNORED, result: undefined },
  { op: "getSpeakerConfig", call: (c) => c.getSpeakerConfig(), path: "/api/speakers/config", reply: { labels: { SPEAKER_00: "Chair" }, other: 1 }, result: { SPEAKER_00: "Chair" } },
  { op: "updateSpeakerConfig", call: (c) => c.updateSpeakerConfig({ SPEAKER_00: "Chair" }), method: "PUT", path: "/api/speakers/config", body: { labels: { SPEAKER_00: "Chair" } }, reply: IGNORED, result: undefined },
  { op: "getWatchConfig", call: (c) => c.getWatchConfig(), path: "/api/config/watch", reply: WATCH, result: WATCH },
  { op: "updateWatchConfig", call: (c) => c.updateWatchConfig(WATCH), method: "PUT", path: "/api/config/watch", body: WATCH, reply: { ...WATCH, enabled: false }, result: { ...WATCH, enabled: false } },

  // Editorial documents and segments
  { op: "listDocuments", call: (c) => c.listDocuments("in review"), path: "/api/editorial/documents?status=in review", reply: LIST, result: LIST },
  { op: "getDocument", call: (c) => c.getDocument("d1"), path: "/api/editorial/documents/d1", reply: OBJ, result: OBJ },
  { op: "listDocumentSegments", call: (c) => c.listDocumentSegments("d1"), path: "/api/editorial/documents/d1/segments", reply: LIST, result: LIST },
  { op: "claimSegment", call: (c) => c.claimSegment("s1", "Ann Lee"), method: "POST", path: "/api/editorial/segments/s1/claim?editor_name=Ann%20Lee", reply: IGNORED, result: undefined },
  { op: "releaseSegment", call: (c) => c.releaseSegment("s1", "Ann/Lee"), method: "POST", path: "/api/editorial/segments/s1/release?editor_name=Ann%2FLee", reply: IGNORED, result: undefined },
  { op: "startReview", call: (c) => c.startReview("s1", "Ann"), method: "POST", path: "/api/editorial/segments/s1/start-review?editor_name=Ann", reply: IGNORED, result: undefined },
  { op: "saveEdit", call: (c) => c.saveEdit("s1", "Ann", LINES), method: "POST", path: "/api/editorial/segments/s1/save-edit", body: { editor_name: "Ann", segments: LINES }, reply: IGNORED, result: undefined },
  { op: "submitReview", call: (c) => c.submitReview("s1", "Ann", LINES), method: "POST", path: "/api/editorial/segments/s1/submit-review", body: { editor_name: "Ann", segments: LINES }, reply: IGNORED, result: undefined },
  { op: "mergeDocument", call: (c) => c.mergeDocument("d1"), method: "POST", path: "/api/editorial/documents/d1/merge", reply: { export_files: { docx: "d.docx" } }, result: { export_files: { docx: "d.docx" } } },
  { op: "segmentVideoUrl", kind: "url", call: (c) => c.segmentVideoUrl("s1"), path: "", result: `${BASE}/api/editorial/segments/s1/video` },
  { op: "documentDownloadUrl", kind: "url", call: (c) => c.documentDownloadUrl("d1", "Council 1.vtt"), path: "", result: `${BASE}/api/editorial/documents/d1/download/Council%201.vtt` },
  { op: "uploadEditedDocx", kind: "multipart", call: (c) => c.uploadEditedDocx("d1", docx, "Ann Lee"), method: "POST", path: "/api/editorial/documents/d1/upload-docx?editor_name=Ann%20Lee", body: [["file", docx]], reply: { export_files: {}, total_segments: 4 }, result: { export_files: {}, total_segments: 4 } },
  { op: "generateCaptions", call: (c) => c.generateCaptions("d1", { max_chars: 42 }), method: "POST", path: "/api/editorial/documents/d1/captions/generate", body: { max_chars: 42 }, reply: WHOLE, result: WHOLE },
  { op: "previewCaptions", call: (c) => c.previewCaptions("d1", 5), path: "/api/editorial/documents/d1/captions/preview?max_cues=5", reply: WHOLE, result: WHOLE },
  { op: "captionDownloadUrl", kind: "url", call: (c) => c.captionDownloadUrl("d1", "vtt"), path: "", result: `${BASE}/api/editorial/documents/d1/captions/vtt` },

  // Search
  { op: "search", call: (c) => c.search({ q: "budget vote", speaker: "Ann Lee", document_id: "d1", date_from: "2025-01-01", date_to: "2025-02-01", category: "a&b", limit: 50, offset: 10 }), path: "/api/search?q=budget+vote&speaker=Ann+Lee&document_id=d1&date_from=2025-01-01&date_to=2025-02-01&category=a%26b&limit=50&offset=10", reply: { results: [], total: 0 }, result: { results: [], total: 0 } },
  { op: "searchSpeakers", call: (c) => c.searchSpeakers("d1"), path: "/api/search/speakers?document_id=d1", reply: { speakers: ["Ann", "Bob"] }, result: ["Ann", "Bob"] },
  { op: "reindex", call: (c) => c.reindex(), method: "POST", path: "/api/search/reindex", reply: WHOLE, result: WHOLE },
  { op: "searchSuggest", call: (c) => c.searchSuggest("bud get"), path: "/api/search/suggest?q=bud%20get", reply: { suggestions: ["budget"] }, result: ["budget"] },

  // Segment editor tools
  { op: "listIndexPoints", call: (c) => c.listIndexPoints("d1", "bill"), path: "/api/index-points?document_id=d1&category=bill", reply: LIST, result: LIST },
  { op: "createIndexPoint", call: (c) => c.createIndexPoint({ document_id: "d1", category: "topic", label: "Budget", video_timestamp: 12.5, created_by: "Ann" }), method: "POST", path: "/api/index-points", body: { document_id: "d1", category: "topic", label: "Budget", video_timestamp: 12.5, created_by: "Ann" }, reply: WHOLE, result: WHOLE },
  { op: "updateIndexPoint", call: (c) => c.updateIndexPoint("ip1", { label: "New" }), method: "PUT", path: "/api/index-points/ip1", body: { label: "New" }, reply: WHOLE, result: WHOLE },
  { op: "deleteIndexPoint", call: (c) => c.deleteIndexPoint("ip1"), method: "DELETE", path: "/api/index-points/ip1", reply: IGNORED, result: undefined },
  { op: "bulkCreateIndexPoints", call: (c) => c.bulkCreateIndexPoints("d 1", "m1"), method: "POST", path: "/api/index-points/bulk?document_id=d 1&meeting_id=m1", reply: WHOLE, result: WHOLE },
  { op: "listAnnotations", call: (c) => c.listAnnotations("d1", "flag", false), path: "/api/annotations?document_id=d1&annotation_type=flag&resolved=false", reply: LIST, result: LIST },
  { op: "createAnnotation", call: (c) => c.createAnnotation({ document_id: "d1", editor_name: "Ann", annotation_type: "flag", label: "Check", video_timestamp: 3, color: "#ef4444" }), method: "POST", path: "/api/annotations", body: { document_id: "d1", editor_name: "Ann", annotation_type: "flag", label: "Check", video_timestamp: 3, color: "#ef4444" }, reply: WHOLE, result: WHOLE },
  { op: "resolveAnnotation", call: (c) => c.resolveAnnotation("a1"), method: "POST", path: "/api/annotations/a1/resolve", reply: IGNORED, result: undefined },
  { op: "deleteAnnotation", call: (c) => c.deleteAnnotation("a1"), method: "DELETE", path: "/api/annotations/a1", reply: IGNORED, result: undefined },
  { op: "getHotkeys", call: (c) => c.getHotkeys("Ann Lee"), path: "/api/editor/hotkeys?editor_name=Ann%20Lee", reply: { config: { save: "ctrl+s" } }, result: { config: { save: "ctrl+s" } } },
  { op: "updateHotkeys", call: (c) => c.updateHotkeys("Ann", { save: "ctrl+s", play_pause: "space" }), method: "PUT", path: "/api/editor/hotkeys?editor_name=Ann", body: { config: { save: "ctrl+s", play_pause: "space" } }, reply: IGNORED, result: undefined },
  { op: "getDefaultHotkeys", call: (c) => c.getDefaultHotkeys(), path: "/api/editor/hotkeys/defaults", reply: { config: { rewind: "f3" }, version: 2 }, result: { rewind: "f3" } },
  { op: "getWaveform", call: (c) => c.getWaveform("s1"), path: "/api/editor/waveform/s1", reply: { peaks: [[-0.5, 0.5]] }, result: { peaks: [[-0.5, 0.5]] } },
  { op: "regenerateWaveform", call: (c) => c.regenerateWaveform("s1"), method: "POST", path: "/api/editor/waveform/s1", reply: WHOLE, result: WHOLE },

  // Meetings
  { op: "listMeetings", call: (c) => c.listMeetings({ status: "live", meeting_type: "special", body_name: "City Council" }), path: "/api/meetings?status=live&meeting_type=special&body_name=City+Council", reply: LIST, result: LIST },
  { op: "createMeeting", call: (c) => c.createMeeting({ title: "Budget", meeting_type: "regular", body_name: "" }), method: "POST", path: "/api/meetings", body: { title: "Budget", meeting_type: "regular" }, reply: OBJ, result: OBJ },
  { op: "getMeeting", call: (c) => c.getMeeting("m1"), path: "/api/meetings/m1", reply: OBJ, result: OBJ },
  { op: "updateMeeting", call: (c) => c.updateMeeting("m1", { location: "Hall" }), method: "PUT", path: "/api/meetings/m1", body: { location: "Hall" }, reply: WHOLE, result: WHOLE },
  { op: "deleteMeeting", call: (c) => c.deleteMeeting("m1"), method: "DELETE", path: "/api/meetings/m1", reply: IGNORED, result: undefined },
  { op: "publishMeeting", call: (c) => c.publishMeeting("m1"), method: "POST", path: "/api/meetings/m1/publish", reply: IGNORED, result: undefined },
  { op: "unpublishMeeting", call: (c) => c.unpublishMeeting("m1"), method: "POST", path: "/api/meetings/m1/unpublish", reply: IGNORED, result: undefined },
  { op: "listAttendees", call: (c) => c.listAttendees("m1"), path: "/api/meetings/m1/attendees", reply: LIST, result: LIST },
  { op: "addAttendee", call: (c) => c.addAttendee("m1", { name: "Ann", role: "chair" }), method: "POST", path: "/api/meetings/m1/attendees", body: { name: "Ann", role: "chair" }, reply: WHOLE, result: WHOLE },
  { op: "updateAttendee", call: (c) => c.updateAttendee("m1", "a1", { title: "Mayor" }), method: "PUT", path: "/api/meetings/m1/attendees/a1", body: { title: "Mayor" }, reply: WHOLE, result: WHOLE },
  { op: "removeAttendee", call: (c) => c.removeAttendee("m1", "a1"), method: "DELETE", path: "/api/meetings/m1/attendees/a1", reply: IGNORED, result: undefined },
  { op: "updateRollCall", call: (c) => c.updateRollCall("m1", [{ attendee_id: "a1", attendance: "present" }, { attendee_id: "a2", attendance: "unknown" }]), method: "POST", path: "/api/meetings/m1/roll-call", body: { attendees: [{ attendee_id: "a1", attendance: "present" }, { attendee_id: "a2", attendance: "unknown" }] }, reply: IGNORED, result: undefined },
  { op: "listAgenda", call: (c) => c.listAgenda("m1"), path: "/api/meetings/m1/agenda", reply: LIST, result: LIST },
  { op: "createAgendaItem", call: (c) => c.createAgendaItem("m1", { title: "Call", item_type: "call_to_order", sort_order: 0 }), method: "POST", path: "/api/meetings/m1/agenda", body: { title: "Call", item_type: "call_to_order", sort_order: 0 }, reply: WHOLE, result: WHOLE },
  { op: "updateAgendaItem", call: (c) => c.updateAgendaItem("m1", "g1", { title: "Roll" }), method: "PUT", path: "/api/meetings/m1/agenda/g1", body: { title: "Roll" }, reply: WHOLE, result: WHOLE },
  { op: "deleteAgendaItem", call: (c) => c.deleteAgendaItem("m1", "g1"), method: "DELETE", path: "/api/meetings/m1/agenda/g1", reply: IGNORED, result: undefined },
  { op: "listMotions", call: (c) => c.listMotions("m1"), path: "/api/meetings/m1/motions", reply: LIST, result: LIST },
  { op: "createMotion", call: (c) => c.createMotion("m1", { motion_text: "Adopt", agenda_item_id: "g1", moved_by: "", seconded_by: "Bob" }), method: "POST", path: "/api/meetings/m1/motions", body: { motion_text: "Adopt", agenda_item_id: "g1", seconded_by: "Bob" }, reply: OBJ, result: OBJ },
  { op: "updateMotion", call: (c) => c.updateMotion("m1", "mo1", { status: "passed" }), method: "PUT", path: "/api/meetings/m1/motions/mo1", body: { status: "passed" }, reply: WHOLE, result: WHOLE },
  { op: "listVotes", call: (c) => c.listVotes("m1", "mo1"), path: "/api/meetings/m1/motions/mo1/votes", reply: LIST, result: LIST },
  { op: "bulkRecordVotes", call: (c) => c.bulkRecordVotes("m1", "mo1", [{ attendee_id: "a1", vote: "yea" }]), method: "POST", path: "/api/meetings/m1/motions/mo1/votes/bulk", body: [{ attendee_id: "a1", vote: "yea" }], reply: WHOLE, result: WHOLE },
  { op: "listMinutesTemplates", call: (c) => c.listMinutesTemplates(), path: "/api/minutes/templates", reply: LIST, result: LIST },
  { op: "createMinutesTemplate", call: (c) => c.createMinutesTemplate({ name: "Short", template_type: "summary" }), method: "POST", path: "/api/minutes/templates", body: { name: "Short", template_type: "summary" }, reply: WHOLE, result: WHOLE },
  { op: "generateMinutes", call: (c) => c.generateMinutes("m1", { template_id: "", template_type: "verbatim", format: "pdf" }), method: "POST", path: "/api/meetings/m1/minutes/generate", body: { template_type: "verbatim", format: "pdf" }, reply: { filename: "m.pdf" }, result: { filename: "m.pdf" } },
  { op: "previewMinutes", call: (c) => c.previewMinutes("m1", "action_item"), path: "/api/meetings/m1/minutes/preview?template_type=action_item", reply: OBJ, result: OBJ },
  { op: "minutesDownloadUrl", kind: "url", call: (c) => c.minutesDownloadUrl("m1", "m 1.pdf"), path: "", result: `${BASE}/api/meetings/m1/minutes/download/m%201.pdf` },

  // Public archive
  { op: "listArchiveMeetings", call: (c) => c.listArchiveMeetings({ body_name: "City Council", year: 2025, month: 3, meeting_type: "hearing" }), path: "/api/archive/meetings?body_name=City+Council&year=2025&month=3&meeting_type=hearing", reply: { meetings: [], total: 0 }, result: { meetings: [], total: 0 } },
  { op: "getArchiveMeeting", call: (c) => c.getArchiveMeeting("m1"), path: "/api/archive/meetings/m1", reply: OBJ, result: OBJ },
  { op: "getArchiveTranscript", call: (c) => c.getArchiveTranscript("m1"), path: "/api/archive/meetings/m1/transcript", reply: { segments: LINES }, result: { segments: LINES } },
  { op: "getArchiveVideoSegments", call: (c) => c.getArchiveVideoSegments("m1"), path: "/api/archive/meetings/m1/video/segments", reply: { segments: [{ id: "v1", video_url: "/v/1.mp4" }] }, result: { segments: [{ id: "v1", video_url: "/v/1.mp4" }] } },
  { op: "searchArchive", call: (c) => c.searchArchive("tax levy", { speaker: "Ann", body_name: "Board", date_from: "2025-01-01", date_to: "2025-12-31" }), path: "/api/archive/search?q=tax+levy&speaker=Ann&body_name=Board&date_from=2025-01-01&date_to=2025-12-31", reply: { results: [] }, result: { results: [] } },
  { op: "getCalendarData", call: (c) => c.getCalendarData(2025, 4), path: "/api/archive/calendar?year=2025&month=4", reply: WHOLE, result: WHOLE },
  { op: "listArchiveBodies", call: (c) => c.listArchiveBodies(), path: "/api/archive/bodies", reply: { bodies: ["Board"] }, result: ["Board"] },
  { op: "archiveCaptionUrl", kind: "url", call: (c) => c.archiveCaptionUrl("m1", "vtt"), path: "", result: `${BASE}/api/archive/meetings/m1/captions/vtt` },
];

function parsedBody(call: FetchCall): unknown {
  if (call.body === undefined || call.body === null) return undefined;
  if (call.body instanceof FormData) return [...call.body.entries()];
  return JSON.parse(String(call.body));
}

describe("ApiClient operations", () => {
  let client: ApiClient;

  beforeEach(() => {
    client = new ApiClient();
    client.configure(`${BASE}/`);
    installFakeSocket();
    vi.spyOn(URL, "createObjectURL").mockReturnValue("blob:fake");
    vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => {});
  });

  it("covers every server operation of the client exactly once", () => {
    const names = ROWS.map((row) => row.op);
    expect(new Set(names).size).toBe(names.length);
    expect(names).toHaveLength(89);
    const fromModules = Object.values(OPERATION_MODULES).flatMap((module) => Object.keys(module));
    expect(new Set(fromModules).size).toBe(fromModules.length);
    const inherited = ["_triggerDownload", "subscribeProgress"];
    expect([...fromModules, ...inherited].sort()).toEqual([...names].sort());
    for (const name of fromModules) expect(typeof (client as unknown as Record<string, unknown>)[name]).toBe("function");
  });

  it.each(ROWS)("$op", async (row) => {
    const calls = fakeFetch(() =>
      row.reply === undefined ? new Response("", { status: 200 }) : jsonReply(row.reply),
    );
    const kind = row.kind ?? "json";
    const outcome = row.call(client);

    if (kind === "url") {
      expect(outcome).toBe(row.result);
      expect(calls).toHaveLength(0);
      return;
    }
    if (kind === "socket") {
      expect(typeof outcome).toBe("function");
      expect(FakeSocket.opened.map((socket) => socket.url)).toEqual([row.path]);
      expect(calls).toHaveLength(0);
      return;
    }

    const result = await outcome;
    expect(result).toEqual(row.result);
    expect(calls).toHaveLength(1);
    const [call] = calls;
    expect(call.url).toBe(BASE + row.path);
    expect(call.method).toBe(row.method ?? "GET");
    expect(parsedBody(call)).toEqual(row.body);

    if (kind === "json") {
      expect(call.headers).toEqual({ "Content-Type": "application/json" });
      expect(call.signal).toBeInstanceOf(AbortSignal);
    } else {
      // Multipart uploads and downloads carry no headers of their own and no time limit.
      expect(call.hasHeaders).toBe(false);
      expect(call.signal).toBeUndefined();
    }
  });
});

describe("query encoding and reply reading", () => {
  let client: ApiClient;
  beforeEach(() => {
    client = new ApiClient();
    client.configure(BASE);
  });

  it.each([
    ["listDocuments without a status", (c: ApiClient) => c.listDocuments(), "/api/editorial/documents"],
    ["listDocuments with an empty status", (c: ApiClient) => c.listDocuments(""), "/api/editorial/documents"],
    ["listMeetings without a filter", (c: ApiClient) => c.listMeetings(), "/api/meetings"],
    ["listMeetings with empty values", (c: ApiClient) => c.listMeetings({ body_name: "" }), "/api/meetings"],
    ["listMeetings with one value", (c: ApiClient) => c.listMeetings({ meeting_type: "hearing" }), "/api/meetings?meeting_type=hearing"],
    ["listArchiveMeetings without a filter", (c: ApiClient) => c.listArchiveMeetings(), "/api/archive/meetings"],
    ["listArchiveMeetings with year and month", (c: ApiClient) => c.listArchiveMeetings({ year: 2025, month: 12 }), "/api/archive/meetings?year=2025&month=12"],
    ["search with limit and offset 0", (c: ApiClient) => c.search({ q: "x", limit: 0, offset: 0 }), "/api/search?q=x"],
    ["search with an empty query text", (c: ApiClient) => c.search({ q: "" }), "/api/search?q="],
    ["search with empty optional texts", (c: ApiClient) => c.search({ q: "a b", speaker: "", category: "" }), "/api/search?q=a+b"],
    ["searchArchive puts body_name after speaker", (c: ApiClient) => c.searchArchive("q", { body_name: "B", speaker: "S" }), "/api/archive/search?q=q&speaker=S&body_name=B"],
    ["searchArchive without a filter", (c: ApiClient) => c.searchArchive("tax"), "/api/archive/search?q=tax"],
    ["listAnnotations without resolved", (c: ApiClient) => c.listAnnotations("d1"), "/api/annotations?document_id=d1"],
    ["listAnnotations with resolved true", (c: ApiClient) => c.listAnnotations("d1", undefined, true), "/api/annotations?document_id=d1&resolved=true"],
    ["listIndexPoints without a category", (c: ApiClient) => c.listIndexPoints("d1"), "/api/index-points?document_id=d1"],
    ["getCalendarData without a month", (c: ApiClient) => c.getCalendarData(2024), "/api/archive/calendar?year=2024"],
    ["searchSpeakers without a document", (c: ApiClient) => c.searchSpeakers(), "/api/search/speakers"],
    ["previewCaptions without a count", (c: ApiClient) => c.previewCaptions("d1"), "/api/editorial/documents/d1/captions/preview"],
    ["previewMinutes without a type", (c: ApiClient) => c.previewMinutes("m1"), "/api/meetings/m1/minutes/preview"],
    ["uploadEditedDocx without an editor", (c: ApiClient) => c.uploadEditedDocx("d1", docx), "/api/editorial/documents/d1/upload-docx"],
  ])("%s", async (_name, call, path) => {
    const calls = fakeFetch(() => jsonReply({ speakers: [], export_files: {} }));
    await call(client);
    expect(calls.map((c) => c.url)).toEqual([BASE + path]);
  });

  it("updateMeeting sends only the keys the server reads, even given a whole meeting", async () => {
    const calls = fakeFetch(() => jsonReply(OBJ));
    const meeting: Meeting & { created_at: string } = {
      id: "m1",
      title: "Budget",
      meeting_type: "regular",
      status: "draft",
      is_public: false,
      location: "Hall",
      created_at: "2026-01-01T00:00:00Z",
    };
    await client.updateMeeting("m1", meeting);
    expect(parsedBody(calls[0])).toEqual({
      title: "Budget",
      meeting_type: "regular",
      status: "draft",
      is_public: false,
      location: "Hall",
    });
  });

  it.each<[string, JobOptions, unknown[]]>([
    ["nothing but the file", {}, [["file", file]]],
    ["empty texts left out, empty list kept", { model: "", language: "", output_name_template: "", output_formats: [] }, [["file", file], ["output_formats", "[]"]]],
    ["diarize true and zero speakers", { diarize: true, num_speakers: 0 }, [["file", file], ["num_speakers", "0"], ["diarize", "true"]]],
  ])("submitJob sends %s", async (_name, options, fields) => {
    const calls = fakeFetch(() => jsonReply(OBJ));
    await client.submitJob(file, options);
    expect(parsedBody(calls[0])).toEqual(fields);
  });

  it.each([
    ["a bare list", LIST, LIST],
    ["an object with models", { models: LIST }, LIST],
    ["an object without models", { other: 1 }, []],
    ["an empty body", undefined, []],
  ])("listModels reads %s", async (_name, reply, expected) => {
    fakeFetch(() => (reply === undefined ? new Response(null, { status: 204 }) : jsonReply(reply)));
    expect(await client.listModels()).toEqual(expected);
  });

  it.each([
    ["getSpeakerConfig", (c: ApiClient) => c.getSpeakerConfig()],
    ["searchSpeakers", (c: ApiClient) => c.searchSpeakers()],
    ["searchSuggest", (c: ApiClient) => c.searchSuggest("x")],
    ["getDefaultHotkeys", (c: ApiClient) => c.getDefaultHotkeys()],
    ["listArchiveBodies", (c: ApiClient) => c.listArchiveBodies()],
  ])("%s gives no value for a reply without its key and fails on an empty body", async (_n, call) => {
    fakeFetch(() => jsonReply({ unrelated: true }));
    expect(await call(client)).toBeUndefined();
    fakeFetch(() => new Response(null, { status: 204 }));
    await expect(call(client)).rejects.toThrow();
  });

  it.each([
    ["deleteJob", (c: ApiClient) => c.deleteJob("j1")],
    ["claimSegment", (c: ApiClient) => c.claimSegment("s1", "Ann")],
    ["publishMeeting", (c: ApiClient) => c.publishMeeting("m1")],
  ])("%s succeeds on a 2xx reply with or without a body", async (_n, call) => {
    fakeFetch(() => new Response(null, { status: 204 }));
    await expect(call(client)).resolves.toBeUndefined();
    fakeFetch(() => new Response("", { status: 200 }));
    await expect(call(client)).resolves.toBeUndefined();
    fakeFetch(() => jsonReply({ ok: true }, 201));
    await expect(call(client)).resolves.toBeUndefined();
  });
});
