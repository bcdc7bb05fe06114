// Records exchanged with the transcription server. Wire keys stay snake_case, as the pages
// read them; every id is opaque text.

export type JobStatus = "queued" | "processing" | "complete" | "failed";
export type DocumentStatus = "ingesting" | "review" | "merging" | "complete";
export type SegmentStatus = "pending" | "available" | "claimed" | "in_review" | "reviewed";
export type MeetingType = "regular" | "special" | "committee" | "hearing" | "workshop";
export type MeetingStatus = "draft" | "live" | "adjourned" | "published" | "archived";
export type AttendanceState = "present" | "absent" | "excused" | "late" | "remote";
export type AttendeeRole = "chair" | "vice_chair" | "member" | "clerk" | "guest" | "presenter";
export type AgendaItemType =
  | "call_to_order"
  | "roll_call"
  | "approval"
  | "discussion"
  | "action"
  | "report"
  | "public_comment"
  | "adjournment";
export type VoteValue = "yea" | "nay" | "abstain" | "recused";
/** Set by the server; the UI holds no fixed list. */
export type MotionStatus = string;
export type TemplateType = "verbatim" | "summary" | "action_item";
export type MinutesFormat = "docx" | "pdf" | "txt";
export type MinutesSectionType = "roll_call" | "agenda_item";
export type IndexPointCategory =
  | "topic"
  | "speaker"
  | "bill"
  | "motion"
  | "vote"
  | "annotation"
  | "agenda"
  | "custom";
export type AnnotationType = "bookmark" | "flag" | "note" | "correction" | "question";
export type OutputFormat = "json" | "txt" | "srt" | "docx";
/** The standard names; a server may offer others. */
export type ModelName = "tiny" | "base" | "small" | "medium" | "large-v3";
/** "vtt" is what the UI asks for; the server may serve others. */
export type CaptionFormat = string;
export type HotkeyAction = "play_pause" | "rewind" | "forward" | "save";
export type FilenameTemplateVariable =
  | "{original}"
  | "{date}"
  | "{time}"
  | "{seq:03d}"
  | "{model}"
  | "{speakers}"
  | "{job_id}";

export const JOB_STATUSES: readonly JobStatus[] = ["queued", "processing", "complete", "failed"];
export const DOCUMENT_STATUSES: readonly DocumentStatus[] = ["ingesting", "review", "merging", "complete"];
export const SEGMENT_STATUSES: readonly SegmentStatus[] = [
  "pending", "available", "claimed", "in_review", "reviewed",
];
export const MEETING_TYPES: readonly MeetingType[] = [
  "regular", "special", "committee", "hearing", "workshop",
];
export const MEETING_STATUSES: readonly MeetingStatus[] = [
  "draft", "live", "adjourned", "published", "archived",
];
export const ATTENDANCE_STATES: readonly AttendanceState[] = [
  "present", "absent", "excused", "late", "remote",
];
/** The states that count towards the quorum and make an attendee a voter. */
export const PRESENT_STATES: readonly AttendanceState[] = ["present", "late", "remote"];
export const ATTENDEE_ROLES: readonly AttendeeRole[] = [
  "chair", "vice_chair", "member", "clerk", "guest", "presenter",
];
export const AGENDA_ITEM_TYPES: readonly AgendaItemType[] = [
  "call_to_order", "roll_call", "approval", "discussion", "action", "report", "public_comment",
  "adjournment",
];
export const VOTE_VALUES: readonly VoteValue[] = ["yea", "nay", "abstain", "recused"];
export const TEMPLATE_TYPES: readonly TemplateType[] = ["verbatim", "summary", "action_item"];
export const MINUTES_FORMATS: readonly MinutesFormat[] = ["docx", "pdf", "txt"];
export const INDEX_POINT_CATEGORIES: readonly IndexPointCategory[] = [
  "topic", "speaker", "bill", "motion", "vote", "annotation", "agenda", "custom",
];
export const ANNOTATION_TYPES: readonly AnnotationType[] = [
  "bookmark", "flag", "note", "correction", "question",
];
export const ANNOTATION_COLORS: Readonly<Record<AnnotationType, string>> = {
  bookmark: "#3b82f6",
  flag: "#ef4444",
  note: "#22c55e",
  correction: "#f59e0b",
  question: "#a855f7",
};
export const OUTPUT_FORMATS: readonly OutputFormat[] = ["json", "txt", "srt", "docx"];
export const STANDARD_MODELS: readonly ModelName[] = ["tiny", "base", "small", "medium", "large-v3"];
export const HOTKEY_ACTIONS: readonly HotkeyAction[] = ["play_pause", "rewind", "forward", "save"];
export const TEMPLATE_VARIABLES: readonly FilenameTemplateVariable[] = [
  "{original}", "{date}", "{time}", "{seq:03d}", "{model}", "{speakers}", "{job_id}",
];

export interface ServerInfo {
  gpu: { available: boolean; device_name?: string; vram_total_gb?: number };
  system: { platform: string };
}

/** Any JSON value, for replies whose shape the server decides and no page reads. */
export type JsonValue = string | number | boolean | null | JsonValue[] | { [key: string]: JsonValue };

/**
 * The whole reply of an operation whose meaning is the server's (captions, the calendar,
 * reindexing, bulk index points, the speaker label configuration): held, never read.
 */
export type ServerReply = JsonValue;

export interface ErrorReply {
  detail?: string;
}

export interface Job {
  id: string;
  status: JobStatus;
  original_filename: string;
  file_size: number;
  model: string;
  created_at: string;
  updated_at: string;
  completed_at?: string | null;
  progress?: number;
  progress_message?: string;
  error?: string;
}

export interface ProgressMessage {
  progress: number;
  message?: string;
  [key: string]: unknown;
}

export interface TranscriptLine {
  start: number;
  end: number;
  speaker: string;
  text: string;
  /** Client only: the segment editor's line key, stripped before sending. */
  _key?: string;
  [key: string]: unknown;
}

export interface JobResult {
  duration: number;
  segments: TranscriptLine[];
  speakers: string[];
  speaker_matches?: Record<string, string>;
  output_files?: Partial<Record<OutputFormat, string>> & Record<string, string>;
  /** Client only: set on the placeholder of a result that failed to load. */
  _error?: string;
}

export interface SpeakerProfile {
  id: string;
  name: string;
  sample_count: number;
  sub_centroid_count?: number;
  threshold_override?: number | null;
  updated_at: string;
}

/** One speaker label of a job as the identification matched it. */
export interface SpeakerMatch {
  speaker_label: string;
  profile_id: string | null;
  name: string | null;
  similarity: number | null;
}

/** The reply of identifying a job's speakers against the stored profiles. */
export interface SpeakerIdentification {
  job_id: string;
  speakers: SpeakerMatch[];
  speaker_matches: Record<string, string>;
}

export interface WhisperModel {
  name: string;
  downloaded: boolean;
  size_estimate?: string;
  size_mb?: number;
  /** Present while the server fetches the model, and after a fetch that failed. */
  download_state?: string;
  download_error?: string;
}

export interface WatchConfig {
  enabled: boolean;
  infolder: string;
  outfolder: string;
  poll_interval: number;
  default_model: string;
  default_diarize: boolean;
  auto_delete_source: boolean;
  output_name_template: string;
  default_output_formats: OutputFormat[];
  editorial_mode: boolean;
  editorial_overlap_seconds: number;
  video_dir: string;
  preserve_video: boolean;
  [key: string]: unknown;
}

export interface EditorialDocument {
  id: string;
  name: string;
  status: DocumentStatus;
  total_segments: number;
  reviewed_segments: number;
  updated_at: string;
  completed_at?: string | null;
}

export interface DocumentSegment {
  id: string;
  segment_index: number;
  original_filename: string;
  status: SegmentStatus;
  claimed_by?: string | null;
  reviewed_by?: string | null;
  has_video: boolean;
  transcript_segments: TranscriptLine[];
}

export interface ExportReply {
  export_files: Record<string, string>;
  total_segments?: number;
}

export interface IndexPoint {
  id: string;
  document_id?: string;
  category: IndexPointCategory;
  label: string;
  video_timestamp: number;
  created_by?: string;
}

export interface NewIndexPoint {
  document_id: string;
  category: IndexPointCategory;
  label: string;
  video_timestamp: number;
  created_by: string;
}

export interface Annotation {
  id: string;
  document_id?: string;
  editor_name?: string;
  /** An unknown type is drawn as "bookmark". */
  annotation_type: AnnotationType | string;
  label: string;
  video_timestamp: number;
  color: string;
  resolved: boolean;
}

export interface NewAnnotation {
  document_id: string;
  editor_name: string;
  annotation_type: AnnotationType;
  label: string;
  video_timestamp: number;
  color: string;
}

export interface Waveform {
  peaks: [number, number][];
}

export type HotkeyMap = Partial<Record<HotkeyAction, string>>;

/** The reply of an editor's hotkey bindings. */
export interface HotkeyReply {
  config: HotkeyMap;
}

export interface Meeting {
  id: string;
  title: string;
  meeting_type: MeetingType;
  body_name?: string;
  status: MeetingStatus;
  is_public: boolean;
  location?: string;
  scheduled_start?: string;
  document_id?: string;
}

export interface NewMeeting {
  title: string;
  meeting_type: MeetingType;
  body_name?: string;
}

export interface Attendee {
  id: string;
  name: string;
  title?: string;
  role: AttendeeRole;
  attendance?: AttendanceState;
}

export interface NewAttendee {
  name: string;
  role: AttendeeRole;
}

export interface RollCallEntry {
  attendee_id: string;
  attendance: AttendanceState | "unknown";
}

export interface AgendaItem {
  id: string;
  item_number?: string | number;
  title: string;
  item_type: AgendaItemType;
  sort_order?: number;
  video_timestamp?: number | null;
}

export interface NewAgendaItem {
  title: string;
  item_type: AgendaItemType;
  sort_order: number;
}

export interface Motion {
  id: string;
  motion_text: string;
  status: MotionStatus;
  moved_by?: string;
  seconded_by?: string;
  agenda_item_id?: string;
}

export interface NewMotion {
  motion_text: string;
  agenda_item_id?: string;
  moved_by?: string;
  seconded_by?: string;
}

export interface Vote {
  attendee_id: string;
  vote: VoteValue;
}

export interface MinutesTemplate {
  id: string;
  name: string;
  template_type: TemplateType;
}

export interface MinutesRequest {
  template_id?: string;
  template_type: TemplateType;
  format: MinutesFormat;
}

export interface MinutesMotion {
  text: string;
  moved_by?: string;
  seconded_by?: string;
  status: string;
  yea: number;
  nay: number;
  abstain: number;
}

export interface DiscussionEntry {
  speaker: string;
  text: string;
}

export interface MinutesSection {
  type: MinutesSectionType;
  present?: string[];
  absent?: string[];
  quorum?: boolean;
  item_number?: string | number;
  title?: string;
  description?: string;
  motions?: MinutesMotion[];
  discussion?: DiscussionEntry[];
}

export interface MinutesPreview {
  title: string;
  body_name?: string;
  location?: string;
  scheduled_start?: string;
  sections: MinutesSection[];
}

export interface SearchParams {
  q: string;
  speaker?: string;
  document_id?: string;
  date_from?: string;
  date_to?: string;
  category?: string;
  limit?: number;
  offset?: number;
}

export interface SearchHit {
  document_id: string;
  document_name: string;
  document_category?: string;
  segment_index: number;
  text: string;
  speaker: string;
  start: number;
  end: number;
}

export interface SearchReply {
  results: SearchHit[];
  total: number;
}

export interface JobOptions {
  model?: string;
  diarize?: boolean;
  language?: string;
  num_speakers?: number;
  output_formats?: OutputFormat[];
  output_name_template?: string;
}

export interface MeetingFilter {
  status?: MeetingStatus;
  meeting_type?: MeetingType;
  body_name?: string;
}

export interface ArchiveMeetingFilter {
  body_name?: string;
  year?: number;
  month?: number;
  meeting_type?: MeetingType;
}

export interface ArchiveMeetingList {
  meetings: Meeting[];
  total: number;
}

export interface ArchiveMeetingDetail {
  meeting: Meeting;
  attendees: Attendee[];
  agenda: AgendaItem[];
  index_points: IndexPoint[];
}

export interface ArchiveTranscript {
  segments: TranscriptLine[];
}

export interface VideoPart {
  id: string;
  video_url: string;
  /** Seconds of meeting time before this part starts. */
  offset?: number;
  /** Length of this part in seconds. */
  duration?: number;
}

export interface ArchiveSearchFilter {
  speaker?: string;
  body_name?: string;
  date_from?: string;
  date_to?: string;
}

export interface ArchiveSearchHit {
  document_id: string;
  document_name: string;
  text: string;
  speaker: string;
  start: number;
}

// Records that exist only on the client.

export interface BackendServer {
  id: string;
  name: string;
  url: string;
  enabled: boolean;
  priority: number;
}

export interface BackendServerStatus {
  id: string;
  healthy: boolean;
  queuedJobs: number;
  processingJobs: number;
  error?: string;
}

export interface PersistedFields {
  serverUrl: string;
  defaultModel: string;
  defaultDiarize: boolean;
  defaultLanguage: string;
  defaultOutputFormats: OutputFormat[];
  defaultOutputTemplate: string;
  servers: BackendServer[];
  editorName: string;
}

export interface PersistedState {
  state: PersistedFields;
  version: 0;
}
