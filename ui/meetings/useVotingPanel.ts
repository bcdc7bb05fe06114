import { useCallback, useEffect, useRef, useState } from "react";
import { apiClient } from "../api/ApiClient";
import type { Motion, NewMotion, Vote, VoteValue } from "../api/operations/meetings";
import type { AgendaItem, Attendee } from "../api/types";
import { isPresentState } from "./rules";

export type VoteMap = Record<string, VoteValue | "">;

/** The choices on screen and the motion they were chosen or loaded for. */
interface Ballot {
  motionId: string | null;
  map: VoteMap;
}

function blankMap(voters: Attendee[]): VoteMap {
  return Object.fromEntries(voters.map((voter) => [voter.id, ""]));
}

export function useVotingPanel(meetingId: string) {
  const [voters, setVoters] = useState<Attendee[]>([]);
  const [motions, setMotions] = useState<Motion[]>([]);
  const [agenda, setAgenda] = useState<AgendaItem[]>([]);
  const [selected, setSelected] = useState<string | null>(null);
  const [ballot, setBallot] = useState<Ballot>({ motionId: null, map: {} });
  const [recording, setRecording] = useState(false);
  const selectedRef = useRef<string | null>(null);

  useEffect(() => {
    if (meetingId === "") return;
    let current = true;
    Promise.all([
      apiClient.listAttendees(meetingId),
      apiClient.listMotions(meetingId),
      apiClient.listAgenda(meetingId),
    ])
      .then(([attendees, motionList, agendaList]) => {
        if (!current) return;
        setVoters(attendees.filter((attendee) => isPresentState(attendee.attendance)));
        setMotions(motionList);
        setAgenda(agendaList);
      })
      .catch((error) => console.error("Loading the voting panel failed:", error));
    return () => {
      current = false;
    };
  }, [meetingId]);

  const choose = useCallback((motionId: string) => {
    selectedRef.current = motionId;
    setSelected(motionId);
  }, []);

  const select = useCallback(
    async (motion: Motion) => {
      const motionId = String(motion.id);
      choose(motionId);
      let votes: Vote[];
      try {
        votes = await apiClient.listVotes(meetingId, motionId);
      } catch (error) {
        console.error("Loading the votes failed:", error);
        return;
      }
      // A reply for a motion no longer selected would put its votes under another motion.
      if (selectedRef.current !== motionId) return;
      const map = blankMap(voters);
      for (const vote of votes) map[String(vote.attendee_id)] = vote.vote;
      setBallot({ motionId, map });
    },
    [choose, meetingId, voters],
  );

  const createMotion = useCallback(
    async (motion: NewMotion): Promise<boolean> => {
      let created: Motion;
      try {
        created = await apiClient.createMotion(meetingId, motion);
      } catch (error) {
        console.error("Creating the motion failed:", error);
        return false;
      }
      const motionId = String(created.id);
      setMotions((list) => [...list, created]);
      choose(motionId);
      setBallot({ motionId, map: blankMap(voters) });
      return true;
    },
    [choose, meetingId, voters],
  );

  const setVote = useCallback((attendeeId: string, value: VoteValue) => {
    setBallot((current) => ({ ...current, map: { ...current.map, [attendeeId]: value } }));
  }, []);

  /** The choices belong to the selected motion only once its votes are on screen. */
  const ready = selected !== null && ballot.motionId === selected;

  async function record() {
    if (!ready || recording || ballot.motionId === null) return;
    const motionId = ballot.motionId;
    const votes: Vote[] = Object.entries(ballot.map)
      .filter((entry): entry is [string, VoteValue] => entry[1] !== "")
      .map(([attendeeId, vote]) => ({ attendee_id: String(attendeeId), vote }));
    setRecording(true);
    try {
      await apiClient.bulkRecordVotes(meetingId, motionId, votes);
      try {
        setMotions(await apiClient.listMotions(meetingId));
      } catch (error) {
        console.error("Reloading the motions failed:", error);
      }
    } catch (error) {
      console.error("Recording the votes failed:", error);
    } finally {
      setRecording(false);
    }
  }

  return {
    voters,
    motions,
    agenda,
    selected,
    voteMap: ready ? ballot.map : {},
    ready,
    recording,
    select,
    createMotion,
    setVote,
    record,
  };
}
