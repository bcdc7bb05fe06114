// The meeting's own actions: publishing it or taking it back, and deleting it.

import type { RefObject } from "react";
import { useNavigate } from "react-router";
import { apiClient } from "../api/ApiClient";
import { confirmAction } from "../common/confirmAction";

export const DELETE_MEETING_PROMPT = "Delete this meeting and all related data?";

/** A failure is logged and changes nothing; a deletion leaves for the list unless the page went first. */
export function useMeetingActions(meetingId: string, load: () => Promise<void>, alive: RefObject<boolean>) {
  const navigate = useNavigate();

  async function setPublished(publish: boolean) {
    try {
      await (publish ? apiClient.publishMeeting(meetingId) : apiClient.unpublishMeeting(meetingId));
    } catch (error) {
      console.error("Changing the publication failed:", error);
      return;
    }
    await load();
  }

  async function remove() {
    if (!(await confirmAction(DELETE_MEETING_PROMPT)) || !alive.current) return;
    try {
      await apiClient.deleteMeeting(meetingId);
    } catch (error) {
      console.error("Deleting the meeting failed:", error);
      return;
    }
    if (alive.current) navigate("/meetings");
  }

  return { setPublished, remove };
}
