// The records more than one domain exchanges with the transcription server; each domain's own
// records sit beside its operations (operations/*.ts). Wire keys stay snake_case, as the pages
// read them; every id is opaque text.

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
export type IndexPointCategory =
  | "topic"
  | "speaker"
  | "bill"
  | "motion"
  | "vote"
  | "annotation"
  | "agenda"
  | "custom";
export type OutputFormat = "json" | "txt" | "srt" | "docx";
/** "vtt" is what the UI asks for; the server may serve others. */
export type CaptionFormat = string;
export type FilenameTemplateVariable =
  | "{original}"
  | "{date}"
  | "{time}"
  | "{seq:03d}"
  | "{model}"
  | "{speakers}"
  | "{job_id}";

export const MEETING_TYPES: readonly MeetingType[] = [
  "regular", "special", "committee", "hearing", "workshop",
];
export const MEETING_STATUSES: readonly MeetingStatus[] = [
  "draft", "live", "adjourned", "published", "archived",
];
export const ATTENDANCE_STATES: readonly AttendanceState[] = [
  "present", "absent", "excused", "late", "remote",
];
export const ATTENDEE_ROLES: readonly AttendeeRole[] = [
  "chair", "vice_chair", "member", "clerk", "guest", "presenter",
];
export const AGENDA_ITEM_TYPES: readonly AgendaItemType[] = [
  "call_to_order", "roll_call", "approval", "discussion", "action", "report", "public_comment",
  "adjournment",
];
export const INDEX_POINT_CATEGORIES: readonly IndexPointCategory[] = [
  "topic", "speaker", "bill", "motion", "vote", "annotation", "agenda", "custom",
];
export const OUTPUT_FORMATS: readonly OutputFormat[] = ["json", "txt", "srt", "docx"];
export const TEMPLATE_VARIABLES: readonly FilenameTemplateVariable[] = [
  "{original}", "{date}", "{time}", "{seq:03d}", "{model}", "{speakers}", "{job_id}",
];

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

export interface TranscriptLine {
  start: number;
  end: number;
  speaker: string;
  text: string;
  /** Client only: the segment editor's line key, stripped before sending. */
  _key?: string;
  [key: string]: unknown;
}

export interface IndexPoint {
  id: string;
  document_id?: string;
  category: IndexPointCategory;
  label: string;
  video_timestamp: number;
  created_by?: string;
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

export interface Attendee {
  id: string;
  name: string;
  title?: string;
  role: AttendeeRole;
  attendance?: AttendanceState;
}

export interface AgendaItem {
  id: string;
  item_number?: string | number;
  title: string;
  item_type: AgendaItemType;
  sort_order?: number;
  video_timestamp?: number | null;
}
