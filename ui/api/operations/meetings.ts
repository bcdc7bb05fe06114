// Meetings with their attendees, roll call, agenda, motions and votes.

import { path } from "../path";
import { form } from "../query";
import type { Transport } from "../transport";
import type {
  AgendaItem,
  Attendee,
  Meeting,
  MeetingFilter,
  Motion,
  NewAgendaItem,
  NewAttendee,
  NewMeeting,
  NewMotion,
  RollCallEntry,
  ServerReply,
  Vote,
} from "../types";
import { filled } from "./fields";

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

  updateMeeting(this: Transport, meetingId: string, changes: Partial<Meeting>): Promise<Meeting> {
    return this.request(path`/api/meetings/${meetingId}`, {
      method: "PUT",
      body: this.json(changes),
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
