// The public archive of published meetings.

import { path } from "../path";
import { form } from "../query";
import type { Transport } from "../transport";
import type {
  AgendaItem,
  Attendee,
  IndexPoint,
  Meeting,
  MeetingType,
  ServerReply,
  TranscriptLine,
} from "../types";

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

export const archiveOperations = {
  listArchiveMeetings(this: Transport, filter: ArchiveMeetingFilter = {}): Promise<ArchiveMeetingList> {
    const { body_name, year, month, meeting_type } = filter;
    return this.request(`/api/archive/meetings${form({}, { body_name, year, month, meeting_type })}`);
  },

  getArchiveMeeting(this: Transport, meetingId: string): Promise<ArchiveMeetingDetail> {
    return this.request(path`/api/archive/meetings/${meetingId}`);
  },

  getArchiveTranscript(this: Transport, meetingId: string): Promise<ArchiveTranscript> {
    return this.request(path`/api/archive/meetings/${meetingId}/transcript`);
  },

  getArchiveVideoSegments(this: Transport, meetingId: string): Promise<{ segments: VideoPart[] }> {
    return this.request(path`/api/archive/meetings/${meetingId}/video/segments`);
  },

  searchArchive(
    this: Transport,
    text: string,
    filter: ArchiveSearchFilter = {},
  ): Promise<{ results: ArchiveSearchHit[] }> {
    const { speaker, body_name, date_from, date_to } = filter;
    return this.request(
      `/api/archive/search${form({ q: text }, { speaker, body_name, date_from, date_to })}`,
    );
  },

  getCalendarData(this: Transport, year: number, month?: number): Promise<ServerReply> {
    return this.request(`/api/archive/calendar${form({ year }, { month })}`);
  },

  async listArchiveBodies(this: Transport): Promise<string[]> {
    return (await this.request<{ bodies: string[] }>("/api/archive/bodies")).bodies;
  },

  archiveCaptionUrl(this: Transport, meetingId: string, format: string): string {
    return this.baseUrl + path`/api/archive/meetings/${meetingId}/captions/${format}`;
  },
};
