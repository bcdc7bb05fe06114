import { Gavel } from "lucide-react";
import { useNavigate, useParams } from "react-router";
import type { Motion } from "../api/operations/meetings";
import { BackButton } from "../common/BackButton";
import { capitalizeFirst } from "./meetingText";
import { MotionForm } from "./MotionForm";
import { useVotingPanel } from "./useVotingPanel";
import { VotesPanel } from "./VotesPanel";

/** Mounted afresh per meeting id, so no motion or vote of another meeting stays on screen. */
export function VotingPanelPage() {
  const { meetingId = "" } = useParams();
  return <VotingPanel key={meetingId} meetingId={meetingId} />;
}

function VotingPanel({ meetingId }: { meetingId: string }) {
  const navigate = useNavigate();
  const panel = useVotingPanel(meetingId);

  return (
    <div className="p-6 max-w-4xl mx-auto space-y-4">
      <div className="flex items-center gap-2">
        <BackButton onClick={() => navigate(`/meetings/${meetingId}`)} />
        <h1 className="text-xl font-semibold text-surface-100">Voting Panel</h1>
      </div>
      {/* One column in a narrow window: a third of it leaves the form's fields too small for their placeholders. */}
      <div className="grid grid-cols-1 lg:grid-cols-3 gap-4">
        <div className="space-y-2 min-w-0">
          <h2 className="font-medium text-surface-100">Motions</h2>
          {panel.motions.map((motion) => (
            <MotionButton
              key={motion.id}
              motion={motion}
              selected={String(motion.id) === panel.selected}
              onSelect={() => void panel.select(motion)}
            />
          ))}
          {meetingId === "" ? null : <MotionForm agenda={panel.agenda} onCreate={panel.createMotion} />}
        </div>
        <div className="lg:col-span-2 min-w-0">
          {panel.selected === null ? (
            <div className="text-center py-16 text-surface-500">
              <Gavel size={48} className="mx-auto mb-3 opacity-30" aria-hidden="true" />
              <p>Select or create a motion to record votes</p>
            </div>
          ) : (
            <VotesPanel
              voters={panel.voters}
              voteMap={panel.voteMap}
              ready={panel.ready}
              recording={panel.recording}
              onVote={panel.setVote}
              onRecord={() => void panel.record()}
            />
          )}
        </div>
      </div>
    </div>
  );
}

function MotionButton({ motion, selected, onSelect }: { motion: Motion; selected: boolean; onSelect: () => void }) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      onClick={onSelect}
      className={
        selected
          ? "w-full rounded-lg p-2 text-left text-sm bg-primary-600/20 border border-primary-500 text-primary-300"
          : "w-full rounded-lg p-2 text-left text-sm bg-surface-800 border border-surface-700 text-surface-300 hover:bg-surface-700"
      }
    >
      <div className="truncate">{motion.motion_text}</div>
      <div className="text-xs opacity-70">
        {capitalizeFirst(motion.status)}
        {motion.moved_by ? ` by ${motion.moved_by}` : ""}
      </div>
    </button>
  );
}
