import { useCallback, useEffect, useRef, useState } from "react";
import { apiClient } from "../api/ApiClient";
import type { AgendaItem, Attendee, Meeting } from "../api/types";

export interface MeetingData {
  meeting: Meeting | null;
  attendees: Attendee[];
  agenda: AgendaItem[];
}

/**
 * One meeting with its attendees and agenda. The page mounts one instance per meeting id,
 * so nothing of another meeting is ever held; a later load wins over an earlier one.
 */
export function useMeeting(meetingId: string) {
  const [data, setData] = useState<MeetingData>({ meeting: null, attendees: [], agenda: [] });
  const [loading, setLoading] = useState(true);
  const latest = useRef(0);
  const alive = useRef(true);

  const load = useCallback(async () => {
    if (meetingId === "") return;
    const ticket = ++latest.current;
    setLoading(true);
    try {
      const [meeting, attendees, agenda] = await Promise.all([
        apiClient.getMeeting(meetingId),
        apiClient.listAttendees(meetingId),
        apiClient.listAgenda(meetingId),
      ]);
      if (ticket === latest.current) setData({ meeting, attendees, agenda });
    } catch (error) {
      console.error("Loading the meeting failed:", error);
    } finally {
      if (ticket === latest.current) setLoading(false);
    }
  }, [meetingId]);

  useEffect(() => {
    alive.current = true;
    void load();
    return () => {
      alive.current = false;
      latest.current += 1;
    };
  }, [load]);

  const setAttendees = useCallback(
    (change: (list: Attendee[]) => Attendee[]) =>
      setData((current) => ({ ...current, attendees: change(current.attendees) })),
    [],
  );
  const setAgenda = useCallback(
    (change: (list: AgendaItem[]) => AgendaItem[]) =>
      setData((current) => ({ ...current, agenda: change(current.agenda) })),
    [],
  );

  return { ...data, loading, load, setAttendees, setAgenda, alive };
}
