import { FileText, Gavel } from "lucide-react";
import { useState } from "react";
import { useNavigate, useParams } from "react-router";
import { Spinner } from "../common/Spinner";
import { AgendaTab } from "./AgendaTab";
import { AttendeesTab } from "./AttendeesTab";
import { CentredPrompt } from "./CentredPrompt";
import { DetailsTab } from "./DetailsTab";
import { MeetingHeader } from "./MeetingHeader";
import { MeetingTabBar, type MeetingTab } from "./MeetingTabs";
import { useAgendaForm } from "./useAgendaForm";
import { useAttendeeForm } from "./useAttendeeForm";
import { useMeeting } from "./useMeeting";
import { useMeetingActions } from "./useMeetingActions";

export { DELETE_MEETING_PROMPT } from "./useMeetingActions";

/** A new meeting id mounts a fresh detail, so no record of the previous one can be acted on. */
export function MeetingDetailPage() {
  const { meetingId = "" } = useParams();
  return <MeetingDetail key={meetingId} meetingId={meetingId} />;
}

function MeetingLoading() {
  return (
    <div className="p-6 max-w-5xl mx-auto space-y-4">
      <div className="flex items-center justify-center gap-2 py-16 text-surface-400">
        <Spinner />
        <span> Loading meeting...</span>
      </div>
    </div>
  );
}

function MeetingDetail({ meetingId }: { meetingId: string }) {
  const navigate = useNavigate();
  const { meeting, attendees, agenda, loading, load, setAttendees, setAgenda, alive } = useMeeting(meetingId);
  const [tab, setTab] = useState<MeetingTab>("details");
  const actions = useMeetingActions(meetingId, load, alive);
  const attendeeForm = useAttendeeForm(meetingId, setAttendees);
  const agendaForm = useAgendaForm(meetingId, agenda, setAgenda);

  if (loading || !meeting) return <MeetingLoading />;

  return (
    <div className="p-6 max-w-5xl mx-auto space-y-4">
      <MeetingHeader
        meeting={meeting}
        onBack={() => navigate("/meetings")}
        onPublish={(publish) => void actions.setPublished(publish)}
        onDelete={() => void actions.remove()}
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
          name={attendeeForm.name}
          setName={attendeeForm.setName}
          role={attendeeForm.role}
          setRole={attendeeForm.setRole}
          adding={attendeeForm.adding}
          onAdd={attendeeForm.submit}
          onRemove={(attendee) => void attendeeForm.remove(attendee)}
        />
      ) : null}
      {tab === "agenda" ? (
        <AgendaTab
          agenda={agenda}
          title={agendaForm.title}
          setTitle={agendaForm.setTitle}
          itemType={agendaForm.itemType}
          setItemType={agendaForm.setItemType}
          adding={agendaForm.adding}
          onAdd={agendaForm.submit}
          onDelete={(item) => void agendaForm.remove(item)}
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
