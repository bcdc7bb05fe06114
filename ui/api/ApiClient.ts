// One operation per server endpoint. Path parameters are inserted as given, without
// encoding; each query uses the encoding its endpoint expects.

import { encoded, form, isGiven, raw } from "./query";
import { Transport } from "./transport";
import type {
  AgendaItem,
  Annotation,
  ArchiveMeetingDetail,
  ArchiveMeetingFilter,
  ArchiveMeetingList,
  ArchiveSearchFilter,
  ArchiveSearchHit,
  ArchiveTranscript,
  Attendee,
  DocumentSegment,
  EditorialDocument,
  ExportReply,
  HotkeyMap,
  IndexPoint,
  Job,
  JobOptions,
  JobResult,
  Meeting,
  MeetingFilter,
  MinutesPreview,
  MinutesRequest,
  MinutesTemplate,
  Motion,
  NewAgendaItem,
  NewAnnotation,
  NewAttendee,
  NewIndexPoint,
  NewMeeting,
  NewMotion,
  RollCallEntry,
  SearchParams,
  SearchReply,
  ServerInfo,
  SpeakerProfile,
  TemplateType,
  TranscriptLine,
  VideoPart,
  Vote,
  WatchConfig,
  Waveform,
  WhisperModel,
} from "./types";

/** Empty texts are left out of bodies rather than sent as "". */
function filled(value: string | undefined): string | undefined {
  return value === "" ? undefined : value;
}

export class ApiClient extends Transport {
  // Server information and jobs

  health(): Promise<ServerInfo> {
    return this.request("/api/health");
  }

  submitJob(file: File, options: JobOptions): Promise<Job> {
    const body = new FormData();
    body.append("file", file);
    if (options.model) body.append("model", options.model);
    if (options.language) body.append("language", options.language);
    if (options.num_speakers != null) body.append("num_speakers", String(options.num_speakers));
    if (options.diarize != null) body.append("diarize", options.diarize ? "true" : "false");
    if (options.output_formats != null) {
      body.append("output_formats", JSON.stringify(options.output_formats));
    }
    if (options.output_name_template) {
      body.append("output_name_template", options.output_name_template);
    }
    return this.upload("/api/jobs", body);
  }

  listJobs(): Promise<Job[]> {
    return this.request("/api/jobs");
  }

  getJob(jobId: string): Promise<Job> {
    return this.request(`/api/jobs/${jobId}`);
  }

  getJobResult(jobId: string): Promise<JobResult> {
    return this.request(`/api/jobs/${jobId}/result`);
  }

  async deleteJob(jobId: string): Promise<void> {
    await this.request(`/api/jobs/${jobId}`, { method: "DELETE" });
  }

  downloadUrl(jobId: string, filename: string): string {
    return `${this.baseUrl}/api/jobs/${jobId}/download/${filename}`;
  }

  downloadFile(jobId: string, filename: string): Promise<void> {
    return this._triggerDownload(this.downloadUrl(jobId, filename), filename);
  }

  // Models, speaker profiles and the watch folder

  async listModels(): Promise<WhisperModel[]> {
    const reply = await this.request<WhisperModel[] | { models?: WhisperModel[] } | undefined>(
      "/api/models",
    );
    if (Array.isArray(reply)) return reply;
    return Array.isArray(reply?.models) ? reply.models : [];
  }

  async downloadModel(modelName: string): Promise<void> {
    await this.request(`/api/models/${modelName}/download`, { method: "POST" });
  }

  listProfiles(): Promise<SpeakerProfile[]> {
    return this.request("/api/speakers/profiles");
  }

  enrollSpeaker(jobId: string, speakerLabel: string, name: string): Promise<unknown> {
    return this.request("/api/speakers/profiles/enroll", {
      method: "POST",
      body: this.json({ job_id: jobId, speaker_label: speakerLabel, name }),
    });
  }

  identifySpeakers(jobId: string): Promise<unknown> {
    return this.request(`/api/speakers/profiles/identify${raw("job_id", jobId)}`, {
      method: "POST",
    });
  }

  async speakerFeedback(
    profileId: string,
    jobId: string,
    speakerLabel: string,
    correct: boolean,
  ): Promise<void> {
    await this.request(`/api/speakers/profiles/${profileId}/feedback`, {
      method: "POST",
      body: this.json({ job_id: jobId, speaker_label: speakerLabel, profile_id: profileId, correct }),
    });
  }

  async deleteProfile(profileId: string): Promise<void> {
    await this.request(`/api/speakers/profiles/${profileId}`, { method: "DELETE" });
  }

  async renameProfile(profileId: string, name: string): Promise<void> {
    await this.request(`/api/speakers/profiles/${profileId}${encoded("name", name)}`, {
      method: "PUT",
    });
  }

  async getSpeakerConfig(): Promise<unknown> {
    return (await this.request<{ labels?: unknown }>("/api/speakers/config")).labels;
  }

  async updateSpeakerConfig(labels: unknown): Promise<void> {
    await this.request("/api/speakers/config", { method: "PUT", body: this.json({ labels }) });
  }

  getWatchConfig(): Promise<WatchConfig> {
    return this.request("/api/config/watch");
  }

  updateWatchConfig(config: WatchConfig): Promise<WatchConfig> {
    return this.request("/api/config/watch", { method: "PUT", body: this.json(config) });
  }

  // Editorial documents and segments

  listDocuments(status?: string): Promise<EditorialDocument[]> {
    return this.request(`/api/editorial/documents${isGiven(status) ? raw("status", status) : ""}`);
  }

  getDocument(documentId: string): Promise<EditorialDocument> {
    return this.request(`/api/editorial/documents/${documentId}`);
  }

  listDocumentSegments(documentId: string): Promise<DocumentSegment[]> {
    return this.request(`/api/editorial/documents/${documentId}/segments`);
  }

  async claimSegment(segmentId: string, editorName: string): Promise<void> {
    await this.segmentAction(segmentId, "claim", editorName);
  }

  async releaseSegment(segmentId: string, editorName: string): Promise<void> {
    await this.segmentAction(segmentId, "release", editorName);
  }

  async startReview(segmentId: string, editorName: string): Promise<void> {
    await this.segmentAction(segmentId, "start-review", editorName);
  }

  async saveEdit(segmentId: string, editorName: string, lines: TranscriptLine[]): Promise<void> {
    await this.request(`/api/editorial/segments/${segmentId}/save-edit`, {
      method: "POST",
      body: this.json({ editor_name: editorName, segments: lines }),
    });
  }

  async submitReview(segmentId: string, editorName: string, lines: TranscriptLine[]): Promise<void> {
    await this.request(`/api/editorial/segments/${segmentId}/submit-review`, {
      method: "POST",
      body: this.json({ editor_name: editorName, segments: lines }),
    });
  }

  mergeDocument(documentId: string): Promise<ExportReply> {
    return this.request(`/api/editorial/documents/${documentId}/merge`, { method: "POST" });
  }

  segmentVideoUrl(segmentId: string): string {
    return `${this.baseUrl}/api/editorial/segments/${segmentId}/video`;
  }

  documentDownloadUrl(documentId: string, filename: string): string {
    return `${this.baseUrl}/api/editorial/documents/${documentId}/download/${filename}`;
  }

  uploadEditedDocx(documentId: string, file: File, editorName?: string): Promise<ExportReply> {
    const body = new FormData();
    body.append("file", file);
    const query = isGiven(editorName) ? encoded("editor_name", editorName) : "";
    return this.upload(`/api/editorial/documents/${documentId}/upload-docx${query}`, body);
  }

  generateCaptions(documentId: string, options?: Record<string, unknown>): Promise<unknown> {
    return this.request(`/api/editorial/documents/${documentId}/captions/generate`, {
      method: "POST",
      body: options === undefined ? undefined : this.json(options),
    });
  }

  previewCaptions(documentId: string, maxCues?: number): Promise<unknown> {
    const query = isGiven(maxCues) ? raw("max_cues", maxCues) : "";
    return this.request(`/api/editorial/documents/${documentId}/captions/preview${query}`);
  }

  captionDownloadUrl(documentId: string, format: string): string {
    return `${this.baseUrl}/api/editorial/documents/${documentId}/captions/${format}`;
  }

  // Search

  search(params: SearchParams): Promise<SearchReply> {
    const { q, speaker, document_id, date_from, date_to, category, limit, offset } = params;
    const query = form({ q }, { speaker, document_id, date_from, date_to, category, limit, offset });
    return this.request(`/api/search${query}`);
  }

  async searchSpeakers(documentId?: string): Promise<string[]> {
    const query = isGiven(documentId) ? raw("document_id", documentId) : "";
    return (await this.request<{ speakers: string[] }>(`/api/search/speakers${query}`)).speakers;
  }

  reindex(): Promise<unknown> {
    return this.request("/api/search/reindex", { method: "POST" });
  }

  async searchSuggest(text: string): Promise<string[]> {
    const reply = await this.request<{ suggestions: string[] }>(
      `/api/search/suggest${encoded("q", text)}`,
    );
    return reply.suggestions;
  }

  // Segment editor tools

  listIndexPoints(documentId: string, category?: string): Promise<IndexPoint[]> {
    return this.request(`/api/index-points${form({ document_id: documentId }, { category })}`);
  }

  createIndexPoint(point: NewIndexPoint): Promise<unknown> {
    return this.request("/api/index-points", { method: "POST", body: this.json(point) });
  }

  updateIndexPoint(indexPointId: string, changes: Partial<IndexPoint>): Promise<unknown> {
    return this.request(`/api/index-points/${indexPointId}`, {
      method: "PUT",
      body: this.json(changes),
    });
  }

  async deleteIndexPoint(indexPointId: string): Promise<void> {
    await this.request(`/api/index-points/${indexPointId}`, { method: "DELETE" });
  }

  bulkCreateIndexPoints(documentId: string, meetingId: string): Promise<unknown> {
    const query = `${raw("document_id", documentId)}&meeting_id=${meetingId}`;
    return this.request(`/api/index-points/bulk${query}`, { method: "POST" });
  }

  listAnnotations(
    documentId: string,
    annotationType?: string,
    resolved?: boolean,
  ): Promise<Annotation[]> {
    const query = form(
      { document_id: documentId },
      {
        annotation_type: annotationType,
        resolved: resolved === undefined ? undefined : String(resolved),
      },
    );
    return this.request(`/api/annotations${query}`);
  }

  createAnnotation(annotation: NewAnnotation): Promise<unknown> {
    return this.request("/api/annotations", { method: "POST", body: this.json(annotation) });
  }

  async resolveAnnotation(annotationId: string): Promise<void> {
    await this.request(`/api/annotations/${annotationId}/resolve`, { method: "POST" });
  }

  async deleteAnnotation(annotationId: string): Promise<void> {
    await this.request(`/api/annotations/${annotationId}`, { method: "DELETE" });
  }

  getHotkeys(editorName: string): Promise<unknown> {
    return this.request(`/api/editor/hotkeys${encoded("editor_name", editorName)}`);
  }

  async updateHotkeys(editorName: string, config: HotkeyMap): Promise<void> {
    await this.request(`/api/editor/hotkeys${encoded("editor_name", editorName)}`, {
      method: "PUT",
      body: this.json({ config }),
    });
  }

  async getDefaultHotkeys(): Promise<HotkeyMap> {
    return (await this.request<{ config: HotkeyMap }>("/api/editor/hotkeys/defaults")).config;
  }

  getWaveform(segmentId: string): Promise<Waveform> {
    return this.request(`/api/editor/waveform/${segmentId}`);
  }

  regenerateWaveform(segmentId: string): Promise<unknown> {
    return this.request(`/api/editor/waveform/${segmentId}`, { method: "POST" });
  }

  // Meetings

  listMeetings(filter: MeetingFilter = {}): Promise<Meeting[]> {
    const { status, meeting_type, body_name } = filter;
    return this.request(`/api/meetings${form({}, { status, meeting_type, body_name })}`);
  }

  createMeeting(meeting: NewMeeting): Promise<Meeting> {
    const { title, meeting_type, body_name } = meeting;
    return this.request("/api/meetings", {
      method: "POST",
      body: this.json({ title, meeting_type, body_name: filled(body_name) }),
    });
  }

  getMeeting(meetingId: string): Promise<Meeting> {
    return this.request(`/api/meetings/${meetingId}`);
  }

  updateMeeting(meetingId: string, changes: Partial<Meeting>): Promise<unknown> {
    return this.request(`/api/meetings/${meetingId}`, { method: "PUT", body: this.json(changes) });
  }

  async deleteMeeting(meetingId: string): Promise<void> {
    await this.request(`/api/meetings/${meetingId}`, { method: "DELETE" });
  }

  async publishMeeting(meetingId: string): Promise<void> {
    await this.request(`/api/meetings/${meetingId}/publish`, { method: "POST" });
  }

  async unpublishMeeting(meetingId: string): Promise<void> {
    await this.request(`/api/meetings/${meetingId}/unpublish`, { method: "POST" });
  }

  listAttendees(meetingId: string): Promise<Attendee[]> {
    return this.request(`/api/meetings/${meetingId}/attendees`);
  }

  addAttendee(meetingId: string, attendee: NewAttendee): Promise<unknown> {
    return this.request(`/api/meetings/${meetingId}/attendees`, {
      method: "POST",
      body: this.json(attendee),
    });
  }

  updateAttendee(meetingId: string, attendeeId: string, changes: Partial<Attendee>): Promise<unknown> {
    return this.request(`/api/meetings/${meetingId}/attendees/${attendeeId}`, {
      method: "PUT",
      body: this.json(changes),
    });
  }

  async removeAttendee(meetingId: string, attendeeId: string): Promise<void> {
    await this.request(`/api/meetings/${meetingId}/attendees/${attendeeId}`, { method: "DELETE" });
  }

  async updateRollCall(meetingId: string, entries: RollCallEntry[]): Promise<void> {
    await this.request(`/api/meetings/${meetingId}/roll-call`, {
      method: "POST",
      body: this.json({ attendees: entries }),
    });
  }

  listAgenda(meetingId: string): Promise<AgendaItem[]> {
    return this.request(`/api/meetings/${meetingId}/agenda`);
  }

  createAgendaItem(meetingId: string, item: NewAgendaItem): Promise<unknown> {
    return this.request(`/api/meetings/${meetingId}/agenda`, {
      method: "POST",
      body: this.json(item),
    });
  }

  updateAgendaItem(
    meetingId: string,
    agendaItemId: string,
    changes: Partial<AgendaItem>,
  ): Promise<unknown> {
    return this.request(`/api/meetings/${meetingId}/agenda/${agendaItemId}`, {
      method: "PUT",
      body: this.json(changes),
    });
  }

  async deleteAgendaItem(meetingId: string, agendaItemId: string): Promise<void> {
    await this.request(`/api/meetings/${meetingId}/agenda/${agendaItemId}`, { method: "DELETE" });
  }

  listMotions(meetingId: string): Promise<Motion[]> {
    return this.request(`/api/meetings/${meetingId}/motions`);
  }

  createMotion(meetingId: string, motion: NewMotion): Promise<Motion> {
    const { motion_text, agenda_item_id, moved_by, seconded_by } = motion;
    return this.request(`/api/meetings/${meetingId}/motions`, {
      method: "POST",
      body: this.json({
        motion_text,
        agenda_item_id: filled(agenda_item_id),
        moved_by: filled(moved_by),
        seconded_by: filled(seconded_by),
      }),
    });
  }

  updateMotion(meetingId: string, motionId: string, changes: Partial<Motion>): Promise<unknown> {
    return this.request(`/api/meetings/${meetingId}/motions/${motionId}`, {
      method: "PUT",
      body: this.json(changes),
    });
  }

  listVotes(meetingId: string, motionId: string): Promise<Vote[]> {
    return this.request(`/api/meetings/${meetingId}/motions/${motionId}/votes`);
  }

  bulkRecordVotes(meetingId: string, motionId: string, votes: Vote[]): Promise<unknown> {
    return this.request(`/api/meetings/${meetingId}/motions/${motionId}/votes/bulk`, {
      method: "POST",
      body: this.json(votes),
    });
  }

  listMinutesTemplates(): Promise<MinutesTemplate[]> {
    return this.request("/api/minutes/templates");
  }

  createMinutesTemplate(template: Record<string, unknown>): Promise<unknown> {
    return this.request("/api/minutes/templates", { method: "POST", body: this.json(template) });
  }

  generateMinutes(meetingId: string, minutes: MinutesRequest): Promise<{ filename: string }> {
    const { template_id, template_type, format } = minutes;
    return this.request(`/api/meetings/${meetingId}/minutes/generate`, {
      method: "POST",
      body: this.json({ template_id: filled(template_id), template_type, format }),
    });
  }

  previewMinutes(meetingId: string, templateType?: TemplateType): Promise<MinutesPreview> {
    const query = isGiven(templateType) ? raw("template_type", templateType) : "";
    return this.request(`/api/meetings/${meetingId}/minutes/preview${query}`);
  }

  minutesDownloadUrl(meetingId: string, filename: string): string {
    return `${this.baseUrl}/api/meetings/${meetingId}/minutes/download/${filename}`;
  }

  // Public archive

  listArchiveMeetings(filter: ArchiveMeetingFilter = {}): Promise<ArchiveMeetingList> {
    const { body_name, year, month, meeting_type } = filter;
    return this.request(`/api/archive/meetings${form({}, { body_name, year, month, meeting_type })}`);
  }

  getArchiveMeeting(meetingId: string): Promise<ArchiveMeetingDetail> {
    return this.request(`/api/archive/meetings/${meetingId}`);
  }

  getArchiveTranscript(meetingId: string): Promise<ArchiveTranscript> {
    return this.request(`/api/archive/meetings/${meetingId}/transcript`);
  }

  getArchiveVideoSegments(meetingId: string): Promise<{ segments: VideoPart[] }> {
    return this.request(`/api/archive/meetings/${meetingId}/video/segments`);
  }

  searchArchive(
    text: string,
    filter: ArchiveSearchFilter = {},
  ): Promise<{ results: ArchiveSearchHit[] }> {
    const { speaker, body_name, date_from, date_to } = filter;
    return this.request(
      `/api/archive/search${form({ q: text }, { speaker, body_name, date_from, date_to })}`,
    );
  }

  getCalendarData(year: number, month?: number): Promise<unknown> {
    return this.request(`/api/archive/calendar${form({ year }, { month })}`);
  }

  async listArchiveBodies(): Promise<string[]> {
    return (await this.request<{ bodies: string[] }>("/api/archive/bodies")).bodies;
  }

  archiveCaptionUrl(meetingId: string, format: string): string {
    return `${this.baseUrl}/api/archive/meetings/${meetingId}/captions/${format}`;
  }

  private segmentAction(segmentId: string, action: string, editorName: string): Promise<unknown> {
    return this.request(
      `/api/editorial/segments/${segmentId}/${action}${encoded("editor_name", editorName)}`,
      { method: "POST" },
    );
  }
}

/** The one client the store and every page share. */
export const apiClient = new ApiClient();
