// Meetings with their attendees, roll call, agenda, motions and votes.

import { path } from "../path";
import { form } from "../query";
import type { Transport } from "../transport";
import type {
  AgendaItem,
  AgendaItemType,
  AttendanceState,
  Attendee,
  AttendeeRole,
  Meeting,
  MeetingStatus,
  MeetingType,
  ServerReply,
} from "../types";
import { filled } from "./fields";

export type VoteValue = "yea" | "nay" | "abstain" | "recused";
/** Set by the server; the UI holds no fixed list. */
export type MotionStatus = string;

/** The states that count towards the quorum and make an attendee a voter. */
export const PRESENT_STATES: readonly AttendanceState[] = ["present", "late", "remote"];
export const VOTE_VALUES: readonly VoteValue[] = ["yea", "nay", "abstain", "recused"];

export interface NewMeeting {
  title: string;
  meeting_type: MeetingType;
  body_name?: string;
}

export interface NewAttendee {
  name: string;
  role: AttendeeRole;
}

export interface RollCallEntry {
  attendee_id: string;
  attendance: AttendanceState | "unknown";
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

/** What a meeting update may change: the server refuses a key it does not read. */
export type MeetingChanges = Partial<Omit<Meeting, "id">>;

export interface MeetingFilter {
  status?: MeetingStatus;
  meeting_type?: MeetingType;
  body_name?: string;
}

export const meetingOperations = {
  listMeetings(this: Transport, filter: MeetingFilter = {}): Promise<Meeting[]> {
    const { status, meeting_type, body_name } = filter;
    return this.request(`/api/meetings${form({}, { status, meeting_type, body_name })}`);
  },

  createMeeting(this: Transport, meeting: NewMeeting): Promise<Meeting> {
    const { title, meeting_type, body_name } = meeting;
    return this.request("/api/meetings", {
      method: "POST",
      body: this.json({ title, meeting_type, body_name: filled(body_name) }),
    });
  },

  getMeeting(this: Transport, meetingId: string): Promise<Meeting> {
    return this.request(path`/api/meetings/${meetingId}`);
  },

  updateMeeting(this: Transport, meetingId: string, changes: MeetingChanges): Promise<Meeting> {
    // Only the keys an update reads, whatever object the caller hands over (a whole meeting too).
    const { title, meeting_type, status, is_public, body_name, location, scheduled_start, document_id } = changes;
    return this.request(path`/api/meetings/${meetingId}`, {
      method: "PUT",
      body: this.json({ title, meeting_type, status, is_public, body_name, location, scheduled_start, document_id }),
    });
  },

  async deleteMeeting(this: Transport, meetingId: string): Promise<void> {
    await this.request(path`/api/meetings/${meetingId}`, { method: "DELETE" });
  },

  async publishMeeting(this: Transport, meetingId: string): Promise<void> {
    await this.request(path`/api/meetings/${meetingId}/publish`, { method: "POST" });
  },

  async unpublishMeeting(this: Transport, meetingId: string): Promise<void> {
    await this.request(path`/api/meetings/${meetingId}/unpublish`, { method: "POST" });
  },

  listAttendees(this: Transport, meetingId: string): Promise<Attendee[]> {
    return this.request(path`/api/meetings/${meetingId}/attendees`);
  },

  addAttendee(this: Transport, meetingId: string, attendee: NewAttendee): Promise<Attendee> {
    return this.request(path`/api/meetings/${meetingId}/attendees`, {
      method: "POST",
      body: this.json(attendee),
    });
  },

  updateAttendee(
    this: Transport,
    meetingId: string,
    attendeeId: string,
    changes: Partial<Attendee>,
  ): Promise<Attendee> {
    return this.request(path`/api/meetings/${meetingId}/attendees/${attendeeId}`, {
      method: "PUT",
      body: this.json(changes),
    });
  },

  async removeAttendee(this: Transport, meetingId: string, attendeeId: string): Promise<void> {
    await this.request(path`/api/meetings/${meetingId}/attendees/${attendeeId}`, {
      method: "DELETE",
    });
  },

  async updateRollCall(this: Transport, meetingId: string, entries: RollCallEntry[]): Promise<void> {
    await this.request(path`/api/meetings/${meetingId}/roll-call`, {
      method: "POST",
      body: this.json({ attendees: entries }),
    });
  },

  listAgenda(this: Transport, meetingId: string): Promise<AgendaItem[]> {
    return this.request(path`/api/meetings/${meetingId}/agenda`);
  },

  createAgendaItem(this: Transport, meetingId: string, item: NewAgendaItem): Promise<AgendaItem> {
    return this.request(path`/api/meetings/${meetingId}/agenda`, {
      method: "POST",
      body: this.json(item),
    });
  },

  updateAgendaItem(
    this: Transport,
    meetingId: string,
    agendaItemId: string,
    changes: Partial<AgendaItem>,
  ): Promise<AgendaItem> {
    return this.request(path`/api/meetings/${meetingId}/agenda/${agendaItemId}`, {
      method: "PUT",
      body: this.json(changes),
    });
  },

  async deleteAgendaItem(this: Transport, meetingId: string, agendaItemId: string): Promise<void> {
    await this.request(path`/api/meetings/${meetingId}/agenda/${agendaItemId}`, {
      method: "DELETE",
    });
  },

  listMotions(this: Transport, meetingId: string): Promise<Motion[]> {
    return this.request(path`/api/meetings/${meetingId}/motions`);
  },

  createMotion(this: Transport, meetingId: string, motion: NewMotion): Promise<Motion> {
    const { motion_text, agenda_item_id, moved_by, seconded_by } = motion;
    return this.request(path`/api/meetings/${meetingId}/motions`, {
      method: "POST",
      body: this.json({
        motion_text,
        agenda_item_id: filled(agenda_item_id),
        moved_by: filled(moved_by),
        seconded_by: filled(seconded_by),
      }),
    });
  },

  updateMotion(
    this: Transport,
    meetingId: string,
    motionId: string,
    changes: Partial<Motion>,
  ): Promise<Motion> {
    return this.request(path`/api/meetings/${meetingId}/motions/${motionId}`, {
      method: "PUT",
      body: this.json(changes),
    });
  },

  listVotes(this: Transport, meetingId: string, motionId: string): Promise<Vote[]> {
    return this.request(path`/api/meetings/${meetingId}/motions/${motionId}/votes`);
  },

  bulkRecordVotes(
    this: Transport,
    meetingId: string,
    motionId: string,
    votes: Vote[],
  ): Promise<ServerReply> {
    return this.request(path`/api/meetings/${meetingId}/motions/${motionId}/votes/bulk`, {
      method: "POST",
      body: this.json(votes),
    });
  },
};
