import { FileText, Gavel } from "lucide-react";
import { useCallback, useState } from "react";
import { useNavigate, useParams } from "react-router";
import { apiClient } from "../api/ApiClient";
import { confirmAction } from "../common/confirmAction";
import type { AgendaItem, AgendaItemType, Attendee, AttendeeRole } from "../api/types";
import { AgendaTab } from "./AgendaTab";
import { AttendeesTab } from "./AttendeesTab";
import { CentredPrompt } from "./CentredPrompt";
import { DetailsTab } from "./DetailsTab";
import { MeetingHeader } from "./MeetingHeader";
import { MeetingTabBar, type MeetingTab } from "./MeetingTabs";
import { Spinner } from "../common/Spinner";
import { useHeldAction } from "./useHeldAction";
import { useMeeting } from "./useMeeting";

export const DELETE_MEETING_PROMPT = "Delete this meeting and all related data?";

/** A new meeting id mounts a fresh detail, so no record of the previous one can be acted on. */
export function MeetingDetailPage() {
  const { meetingId = "" } = useParams();
  return <MeetingDetail key={meetingId} meetingId={meetingId} />;
}

function MeetingDetail({ meetingId }: { meetingId: string }) {
  const navigate = useNavigate();
  const { meeting, attendees, agenda, loading, load, setAttendees, setAgenda, alive } = useMeeting(meetingId);
  const [tab, setTab] = useState<MeetingTab>("details");
  const [attendeeName, setAttendeeName] = useState("");
  const [attendeeRole, setAttendeeRole] = useState<AttendeeRole>("member");
  const [agendaTitle, setAgendaTitle] = useState("");
  const [agendaType, setAgendaType] = useState<AgendaItemType>("discussion");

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

  const addAttendee = useHeldAction(
    useCallback(
      async (name: string, role: AttendeeRole) => {
        let added: Attendee;
        try {
          added = await apiClient.addAttendee(meetingId, { name, role });
        } catch (error) {
          console.error("Adding the attendee failed:", error);
          return;
        }
        setAttendeeName("");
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

  const addAgendaItem = useHeldAction(
    useCallback(
      async (title: string, itemType: AgendaItemType, sortOrder: number) => {
        let added: AgendaItem;
        try {
          added = await apiClient.createAgendaItem(meetingId, {
            title,
            item_type: itemType,
            sort_order: sortOrder,
          });
        } catch (error) {
          console.error("Adding the agenda item failed:", error);
          return;
        }
        setAgendaTitle("");
        try {
          const list = await apiClient.listAgenda(meetingId);
          setAgenda(() => list);
        } catch (error) {
          console.error("Reloading the agenda failed:", error);
          setAgenda((list) => [...list, added]);
        }
      },
      [meetingId, setAgenda],
    ),
  );

  async function removeAttendee(attendee: Attendee) {
    try {
      await apiClient.removeAttendee(meetingId, attendee.id);
    } catch (error) {
      console.error("Removing the attendee failed:", error);
      return;
    }
    setAttendees((list) => list.filter((entry) => entry.id !== attendee.id));
  }

  async function deleteAgendaItem(item: AgendaItem) {
    try {
      await apiClient.deleteAgendaItem(meetingId, item.id);
    } catch (error) {
      console.error("Deleting the agenda item failed:", error);
      return;
    }
    setAgenda((list) => list.filter((entry) => entry.id !== item.id));
  }

  if (loading || !meeting) {
    return (
      <div className="p-6 max-w-5xl mx-auto space-y-4">
        <div className="flex items-center justify-center gap-2 py-16 text-surface-400">
          <Spinner />
          <span> Loading meeting...</span>
        </div>
      </div>
    );
  }

  return (
    <div className="p-6 max-w-5xl mx-auto space-y-4">
      <MeetingHeader
        meeting={meeting}
        onBack={() => navigate("/meetings")}
        onPublish={(publish) => void setPublished(publish)}
        onDelete={() => void remove()}
      />
      <MeetingTabBar
        tab={tab}
        counts={{ attendees: attendees.length, agenda: agenda.length }}
        onSelect={setTab}
      />
      {tab === "details" ? <DetailsTab meeting={meeting} /> : null}
      {tab === "attendees" ? (
        <AttendeesTab
          meetingId={meetingId}
          attendees={attendees}
          name={attendeeName}
          setName={setAttendeeName}
          role={attendeeRole}
          setRole={setAttendeeRole}
          adding={addAttendee.busy}
          onAdd={() => {
            if (attendeeName.trim() !== "") void addAttendee.run(attendeeName, attendeeRole);
          }}
          onRemove={(attendee) => void removeAttendee(attendee)}
        />
      ) : null}
      {tab === "agenda" ? (
        <AgendaTab
          agenda={agenda}
          title={agendaTitle}
          setTitle={setAgendaTitle}
          itemType={agendaType}
          setItemType={setAgendaType}
          adding={addAgendaItem.busy}
          onAdd={() => {
            if (agendaTitle.trim() !== "") void addAgendaItem.run(agendaTitle, agendaType, agenda.length);
          }}
          onDelete={(item) => void deleteAgendaItem(item)}
        />
      ) : null}
      {tab === "motions" ? (
        <CentredPrompt
          icon={<Gavel size={48} className="mx-auto mb-3 opacity-30" aria-hidden="true" />}
          text="Navigate to a specific agenda item to record motions and votes."
          action="Open Voting Panel"
          onAction={() => navigate(`/meetings/${meetingId}/voting`)}
        />
      ) : null}
      {tab === "minutes" ? (
        <CentredPrompt
          icon={<FileText size={48} className="mx-auto mb-3 opacity-30" aria-hidden="true" />}
          text="Generate formal minutes from this meeting's data."
          action="Generate Minutes"
          onAction={() => navigate(`/meetings/${meetingId}/minutes`)}
        />
      ) : null}
    </div>
  );
}
