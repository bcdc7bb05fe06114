import { PRESENT_STATES } from "../api/operations/meetings";

export function isPresentState(state: string | undefined): boolean {
  return (PRESENT_STATES as readonly (string | undefined)[]).includes(state);
}

/** A quorum needs strictly more than half of the listed attendees present. */
export function hasQuorum(present: number, listed: number): boolean {
  return present > listed / 2;
}

export interface Tallies {
  yea: number;
  nay: number;
  abstain: number;
}

/** Counts every entry of the map, voter or not; "recused" counts nowhere. */
export function tallyVotes(votes: Readonly<Record<string, string>>): Tallies {
  const tallies: Tallies = { yea: 0, nay: 0, abstain: 0 };
  for (const value of Object.values(votes)) {
    if (value === "yea" || value === "nay" || value === "abstain") tallies[value] += 1;
  }
  return tallies;
}
