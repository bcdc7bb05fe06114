// The attendees tab's add form and removal. After an add the list is reloaded; when only the
// reload fails the added attendee is shown anyway, so nobody adds the same person again.

import { useCallback, useState } from "react";
import { apiClient } from "../api/ApiClient";
import type { Attendee, AttendeeRole } from "../api/types";
import { useHeldAction } from "./useHeldAction";

type ListChange = (change: (list: Attendee[]) => Attendee[]) => void;

export function useAttendeeForm(meetingId: string, setAttendees: ListChange) {
  const [name, setName] = useState("");
  const [role, setRole] = useState<AttendeeRole>("member");

  const add = useHeldAction(
    useCallback(
      async (name: string, role: AttendeeRole) => {
        let added: Attendee;
        try {
          added = await apiClient.addAttendee(meetingId, { name, role });
        } catch (error) {
          console.error("Adding the attendee failed:", error);
          return;
        }
        setName("");
        try {
          const list = await apiClient.listAttendees(meetingId);
          setAttendees(() => list);
        } catch (error) {
          // The add went through: show it, so nobody adds the same person again.
          console.error("Reloading the attendees failed:", error);
          setAttendees((list) => [...list, added]);
        }
      },
      [meetingId, setAttendees],
    ),
  );

  async function remove(attendee: Attendee) {
    try {
      await apiClient.removeAttendee(meetingId, attendee.id);
    } catch (error) {
      console.error("Removing the attendee failed:", error);
      return;
    }
    setAttendees((list) => list.filter((entry) => entry.id !== attendee.id));
  }

  /** Adds the typed name, unless it is blank. */
  const submit = () => {
    if (name.trim() !== "") void add.run(name, role);
  };

  return { name, setName, role, setRole, adding: add.busy, submit, remove };
}
