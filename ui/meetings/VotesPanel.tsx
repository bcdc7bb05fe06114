import { Gavel } from "lucide-react";
import type { VoteValue } from "../api/operations/meetings";
import type { Attendee } from "../api/types";
import { capitalizeFirst, UNSELECTED_CHOICE, VOTE_CHOICES, VOTE_STYLES } from "./meetingText";
import { tallyVotes } from "./rules";
import { Spinner } from "../common/Spinner";
import type { VoteMap } from "./useVotingPanel";

interface Props {
  voters: Attendee[];
  voteMap: VoteMap;
  /** The selected motion's votes are on screen; until then nothing can be chosen or recorded. */
  ready: boolean;
  recording: boolean;
  onVote: (attendeeId: string, value: VoteValue) => void;
  onRecord: () => void;
}

export function VotesPanel({ voters, voteMap, ready, recording, onVote, onRecord }: Props) {
  const tallies = tallyVotes(voteMap);
  return (
    <div className="bg-surface-900 border border-surface-700 rounded-xl p-4 space-y-3">
      <div className="flex items-center justify-between">
        <h2 className="font-medium text-surface-100">Votes</h2>
        <div className="flex gap-3 text-sm">
          <span className="text-emerald-400">Yea: {tallies.yea}</span>
          <span className="text-red-400">Nay: {tallies.nay}</span>
          <span className="text-yellow-400">Abstain: {tallies.abstain}</span>
        </div>
      </div>
      <ul className="divide-y divide-surface-700">
        {voters.map((voter) => (
          <li key={voter.id} className="flex items-center justify-between py-2">
            <span className="text-surface-100">{voter.name}</span>
            <div className="flex gap-1" role="group" aria-label={`Vote of ${voter.name}`}>
              {VOTE_CHOICES.map((choice) => {
                const chosen = voteMap[voter.id] === choice;
                return (
                  <button
                    key={choice}
                    type="button"
                    disabled={!ready}
                    aria-pressed={chosen}
                    onClick={() => onVote(voter.id, choice)}
                    className={`px-2 py-1 rounded text-xs ${chosen ? VOTE_STYLES[choice] : UNSELECTED_CHOICE}`}
                  >
                    {capitalizeFirst(choice)}
                  </button>
                );
              })}
            </div>
          </li>
        ))}
      </ul>
      <button
        type="button"
        disabled={!ready || recording}
        onClick={onRecord}
        className="flex items-center gap-1.5 px-3 py-1.5 bg-primary-600 hover:bg-primary-700 disabled:bg-surface-700 text-white text-sm rounded-lg transition-colors"
      >
        {recording ? <Spinner size={14} /> : <Gavel size={14} aria-hidden="true" />}
        Record Votes
      </button>
    </div>
  );
}
