import type { VoteValue } from "../api/operations/meetings";
import type { MinutesFormat, TemplateType } from "../api/operations/minutes";
import type { AgendaItemType, AttendanceState, AttendeeRole, MeetingType } from "../api/types";

export const MEETING_STATUS_STYLES: Readonly<Record<string, string>> = {
  draft: "bg-surface-600 text-surface-300",
  live: "bg-red-500/20 text-red-300",
  adjourned: "bg-yellow-500/20 text-yellow-300",
  published: "bg-emerald-500/20 text-emerald-300",
  archived: "bg-surface-600 text-surface-400",
};

/** An unknown status is drawn like a draft but keeps its own text. */
export function meetingStatusStyle(status: string): string {
  return Object.hasOwn(MEETING_STATUS_STYLES, status)
    ? MEETING_STATUS_STYLES[status]
    : MEETING_STATUS_STYLES.draft;
}

export const MEETING_TYPE_OPTIONS: readonly [MeetingType, string][] = [
  ["regular", "Regular"],
  ["special", "Special"],
  ["committee", "Committee"],
  ["hearing", "Hearing"],
  ["workshop", "Workshop"],
];

export const ROLE_OPTIONS: readonly [AttendeeRole, string][] = [
  ["chair", "Chair"],
  ["vice_chair", "Vice Chair"],
  ["member", "Member"],
  ["clerk", "Clerk"],
  ["guest", "Guest"],
  ["presenter", "Presenter"],
];

export const AGENDA_TYPE_OPTIONS: readonly [AgendaItemType, string][] = [
  ["call_to_order", "Call to Order"],
  ["roll_call", "Roll Call"],
  ["approval", "Approval"],
  ["discussion", "Discussion"],
  ["action", "Action"],
  ["report", "Report"],
  ["public_comment", "Public Comment"],
  ["adjournment", "Adjournment"],
];

export const TEMPLATE_TYPE_OPTIONS: readonly [TemplateType, string][] = [
  ["verbatim", "Verbatim (full transcript)"],
  ["summary", "Summary (agenda organized)"],
  ["action_item", "Action Items only"],
];

export const FORMAT_OPTIONS: readonly [MinutesFormat, string][] = [
  ["docx", "DOCX (Word)"],
  ["pdf", "PDF"],
  ["txt", "Plain Text"],
];

export const ATTENDANCE_STYLES: Readonly<Record<AttendanceState, string>> = {
  present: "bg-emerald-600 text-white",
  absent: "bg-red-600 text-white",
  excused: "bg-yellow-600 text-white",
  late: "bg-orange-600 text-white",
  remote: "bg-blue-600 text-white",
};

export const VOTE_CHOICES: readonly VoteValue[] = ["yea", "nay", "abstain", "recused"];

export const VOTE_STYLES: Readonly<Record<VoteValue, string>> = {
  yea: "bg-emerald-600 text-white",
  nay: "bg-red-600 text-white",
  abstain: "bg-yellow-600 text-white",
  recused: "bg-purple-600 text-white",
};

export const UNSELECTED_CHOICE = "bg-surface-700 text-surface-400 hover:bg-surface-600";

/** "regular" reads "Regular", "public hearing" reads "Public Hearing". */
export function capitalizeWords(text: string | undefined): string {
  return (text ?? "").replace(/(^|\s)(\S)/g, (_match, space: string, first: string) => space + first.toUpperCase());
}

/** "vice_chair" reads "Vice Chair". */
export function roleLabel(role: string | undefined): string {
  return capitalizeWords((role ?? "").replace(/_/g, " "));
}

export function capitalizeFirst(text: string | undefined): string {
  const shown = text ?? "";
  return shown.charAt(0).toUpperCase() + shown.slice(1);
}

/** The part of an ISO date-time before its "T". */
export function datePart(dateTime: string): string {
  return dateTime.split("T")[0];
}
