#pragma once
// The rules a clerk relies on: who counts as present, when there is a quorum, and
// what a set of votes decides.

#include <optional>
#include <vector>

#include "meetings/records.h"

namespace quorvel::meetings {

// "present", "late" and "remote" count; an attendance not yet taken does not.
bool counts_as_present(const std::optional<AttendanceState>& attendance);

// Strictly more than half of the listed attendees are present; nobody listed: no quorum.
bool has_quorum(int present, int listed);
bool has_quorum(const std::vector<Attendee>& attendees);

VoteCounts tally(const std::vector<VoteValue>& votes);

// No votes yet: pending. Otherwise passed only when yeas outnumber nays; a tie fails,
// and abstentions and recusals weigh on neither side.
MotionStatus motion_outcome(const VoteCounts& counts);

}  // namespace quorvel::meetings
