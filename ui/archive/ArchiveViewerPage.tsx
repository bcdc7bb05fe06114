import { Captions } from "lucide-react";
import { useState } from "react";
import { useNavigate, useParams } from "react-router";
import { apiClient } from "../api/ApiClient";
import { datePart } from "./archiveText";
import { CaptionFileLink } from "./CaptionFileLink";
import { AgendaPanel, AttendeesPanel, IndexPanel } from "./ArchiveSidePanels";
import { ArchiveTranscriptPanel } from "./ArchiveTranscriptPanel";
import { ArchiveVideoBox } from "./ArchiveVideoBox";
import { useArchiveMeeting } from "./useArchiveMeeting";
import { usePartPlayer } from "./usePartPlayer";
import { currentLine } from "./videoTimeline";
import { BackButton } from "../common/BackButton";

/** "/archive/:meetingId"; keyed by meeting so that nothing of one meeting shows on another. */
export function ArchiveViewerPage() {
  const { meetingId = "" } = useParams();
  return <ArchiveViewer key={meetingId} meetingId={meetingId} />;
}

function ArchiveViewer({ meetingId }: { meetingId: string }) {
  const { meeting, failure, attendees, agenda, indexPoints, lines, parts } = useArchiveMeeting(meetingId);
  const player = usePartPlayer(parts);
  const [captions, setCaptions] = useState(false);
  const navigate = useNavigate();

  if (meeting === undefined) {
    if (failure === "") return <div className="p-8 text-surface-400">Loading...</div>;
    return (
      <div className="max-w-6xl mx-auto p-6">
        <div className="flex items-center gap-3">
          <BackButton label="Back to archive" onClick={() => navigate("/archive")} />
          <div role="alert">
            <h1 className="text-xl font-bold text-surface-100">This meeting is not available</h1>
            <p className="text-sm text-surface-500">{failure}</p>
          </div>
        </div>
      </div>
    );
  }

  const part = parts[player.selected];
  const source = part === undefined ? undefined : `${apiClient.baseUrl}${part.video_url}`;
  const line = currentLine(lines, player.mediaTime);

  return (
    <div className="max-w-6xl mx-auto p-6 space-y-6">
      <div className="flex items-center gap-3">
        <BackButton label="Back to archive" onClick={() => navigate("/archive")} />
        <div className="min-w-0">
          <h1 className="text-2xl font-bold text-surface-100 [overflow-wrap:anywhere]">{meeting.title}</h1>
          <p className="flex gap-3 text-sm text-surface-500">
            {meeting.body_name ? <span>{meeting.body_name}</span> : null}
            {meeting.scheduled_start ? <span>{datePart(meeting.scheduled_start)}</span> : null}
          </p>
        </div>
      </div>

      <div className="grid grid-cols-3 gap-6">
        <div className="col-span-2 space-y-4">
          <ArchiveVideoBox
            source={source}
            videoRef={player.videoRef}
            caption={captions ? line : undefined}
            onTimeUpdate={player.onTimeUpdate}
            onLoadedMetadata={player.onLoadedMetadata}
          />
          {parts.length > 1 && (
            <div className="flex flex-wrap gap-2">
              {parts.map((p, index) => (
                <button
                  key={p.id}
                  type="button"
                  aria-pressed={index === player.selected}
                  onClick={() => player.selectPart(index)}
                  className={
                    index === player.selected
                      ? "px-3 py-1 rounded text-xs bg-primary-600 text-white"
                      : "px-3 py-1 rounded text-xs bg-surface-800 text-surface-400 hover:text-surface-200"
                  }
                >
                  {`Part ${index + 1}`}
                </button>
              ))}
            </div>
          )}
          <div className="flex items-center gap-3">
            <button
              type="button"
              aria-pressed={captions}
              onClick={() => setCaptions((on) => !on)}
              className={
                captions
                  ? "flex items-center gap-2 px-3 py-1.5 rounded-lg border text-sm bg-primary-600/20 text-primary-400 border-primary-500"
                  : "flex items-center gap-2 px-3 py-1.5 rounded-lg border text-sm bg-surface-800 text-surface-400 border-surface-700"
              }
            >
              <Captions size={16} aria-hidden="true" />
              Captions
            </button>
            <CaptionFileLink meetingId={meetingId} />
          </div>
          <ArchiveTranscriptPanel lines={lines} current={line} onSeek={player.seek} />
        </div>
        <div className="space-y-4">
          <IndexPanel points={indexPoints} onSeek={player.seek} />
          <AgendaPanel items={agenda} onSeek={player.seek} />
          <AttendeesPanel attendees={attendees} />
        </div>
      </div>
    </div>
  );
}
