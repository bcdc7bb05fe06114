import { describe, expect, it } from "vitest";
import type { SegmentStatus } from "../api/operations/editorial";
import { allReviewed, segmentActions } from "./claimRules";
import { makeSegment } from "../test/factories";

describe("claim rules", () => {
  it.each<[SegmentStatus, string | null, string, string[]]>([
    ["pending", null, "Anna", []],
    ["available", null, "Anna", ["grab"]],
    ["available", null, "", []],
    ["available", null, "   ", []],
    ["available", null, " Anna ", ["grab"]],
    ["claimed", "Anna", "Anna", ["review", "release"]],
    ["in_review", "Anna", "Anna", ["review", "release"]],
    ["claimed", "Anna", "anna", []],
    ["claimed", "Anna", "Anna ", []],
    ["in_review", "Bob", "Anna", []],
    ["claimed", " ", " ", []],
    ["claimed", "", "", []],
    ["reviewed", "Anna", "Anna", ["view"]],
    ["reviewed", "Bob", "", ["view"]],
    ["reviewed", null, "   ", ["view"]],
  ])("%s claimed by %j, editor %j: %j", (status, claimedBy, name, actions) => {
    expect(segmentActions(makeSegment({ status, claimed_by: claimedBy }), name)).toEqual(actions);
  });

  it.each<[SegmentStatus[], boolean]>([
    [[], false],
    [["reviewed"], true],
    [["reviewed", "reviewed", "reviewed"], true],
    [["reviewed", "in_review"], false],
    [["pending", "reviewed"], false],
  ])("segments %j are all reviewed: %s", (statuses, expected) => {
    expect(allReviewed(statuses.map((status) => makeSegment({ status })))).toBe(expected);
  });
});
