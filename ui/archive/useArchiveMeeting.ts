// The viewer's three loads, started together; each fills its part when it arrives. Only the
// meeting's own failure is shown: without it the page has nothing to show, and a missing,
// unpublished or unreachable meeting must say so rather than wait forever.

import { useEffect, useState } from "react";
import { apiClient } from "../api/ApiClient";
import type { VideoPart } from "../api/operations/archive";
import type { AgendaItem, Attendee, IndexPoint, Meeting, TranscriptLine } from "../api/types";
import { messageOf } from "../common/messageOf";

export interface ArchiveMeetingState {
  meeting: Meeting | undefined;
  /** Why the meeting could not be shown; empty while it loads or once it has arrived. */
  failure: string;
  attendees: Attendee[];
  agenda: AgendaItem[];
  indexPoints: IndexPoint[];
  lines: TranscriptLine[];
  parts: VideoPart[];
}

const EMPTY: ArchiveMeetingState = {
  meeting: undefined,
  failure: "",
  attendees: [],
  agenda: [],
  indexPoints: [],
  lines: [],
  parts: [],
};

export const UNAVAILABLE = "This meeting is not available";

export function useArchiveMeeting(meetingId: string): ArchiveMeetingState {
  const [state, setState] = useState<ArchiveMeetingState>(EMPTY);

  useEffect(() => {
    let current = true;
    const update = (fields: Partial<ArchiveMeetingState>) => {
      if (current) setState((s) => ({ ...s, ...fields }));
    };
    setState(EMPTY);
    apiClient.getArchiveMeeting(meetingId).then(
      (detail) => {
        if (!detail?.meeting) {
          update({ failure: UNAVAILABLE });
          return;
        }
        update({
          meeting: detail.meeting,
          attendees: detail.attendees,
          agenda: detail.agenda,
          indexPoints: detail.index_points,
        });
      },
      (error: unknown) =>
        update({ failure: messageOf(error, UNAVAILABLE) }),
    );
    apiClient.getArchiveTranscript(meetingId).then(
      (reply) => update({ lines: reply.segments }),
      () => {},
    );
    apiClient.getArchiveVideoSegments(meetingId).then(
      (reply) => update({ parts: reply.segments }),
      () => {},
    );
    return () => {
      current = false;
    };
  }, [meetingId]);

  return state;
}
