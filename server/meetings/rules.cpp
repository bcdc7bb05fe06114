/*
 * Applies the meeting rules to attendance and votes. Each attendee's state decides whether they
 * are present, the count of those present feeds the quorum test, and tallied votes decide a
 * motion's status.
 */
#include "meetings/rules.h"

namespace quorvel::meetings {

bool counts_as_present(const std::optional<AttendanceState>& attendance) {
  if (!attendance) return false;
  switch (*attendance) {
    case AttendanceState::Present:
    case AttendanceState::Late:
    case AttendanceState::Remote: return true;
    case AttendanceState::Absent:
    case AttendanceState::Excused: return false;
  }
  // Reached only for a value outside the listed states.
  return false;
}

// Doubling avoids integer division: 3 present of 6 listed gives 6 > 6, so no quorum, while 4 of 6
// gives 8 > 6.
bool has_quorum(int present, int listed) { return listed > 0 && 2 * present > listed; }

bool has_quorum(const std::vector<Attendee>& attendees) {
  int present = 0;
  for (const auto& a : attendees) present += counts_as_present(a.attendance) ? 1 : 0;
  return has_quorum(present, static_cast<int>(attendees.size()));
}

VoteCounts tally(const std::vector<VoteValue>& votes) {
  VoteCounts c;
  for (auto v : votes) {
    switch (v) {
      case VoteValue::Yea: ++c.yea; break;
      case VoteValue::Nay: ++c.nay; break;
      case VoteValue::Abstain: ++c.abstain; break;
      case VoteValue::Recused: ++c.recused; break;
    }
  }
  return c;
}

MotionStatus motion_outcome(const VoteCounts& c) {
  if (c.yea + c.nay + c.abstain + c.recused == 0) return MotionStatus::Pending;
  return c.yea > c.nay ? MotionStatus::Passed : MotionStatus::Failed;
}

}  // namespace quorvel::meetings
