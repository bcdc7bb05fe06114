import type { DocumentSegment } from "../api/operations/editorial";

export type SegmentAction = "grab" | "review" | "release" | "view";

/** A name counts once blanks around it are removed; it is still sent as typed. */
export function isNamed(name: string): boolean {
  return name.trim() !== "";
}

/** Claims compare the stored name exactly, case and blanks included. */
export function isOwnClaim(segment: DocumentSegment, name: string): boolean {
  return isNamed(name) && segment.claimed_by === name;
}

/** The buttons a segment row offers this editor, in their order. */
export function segmentActions(segment: DocumentSegment, name: string): SegmentAction[] {
  const actions: SegmentAction[] = [];
  if (segment.status === "available" && isNamed(name)) actions.push("grab");
  if (isOwnClaim(segment, name) && (segment.status === "claimed" || segment.status === "in_review")) {
    actions.push("review", "release");
  }
  if (segment.status === "reviewed") actions.push("view");
  return actions;
}

/** The merge box waits for every listed segment to be reviewed, or a completed document. */
export function allReviewed(segments: readonly DocumentSegment[]): boolean {
  return segments.length > 0 && segments.every((s) => s.status === "reviewed");
}
