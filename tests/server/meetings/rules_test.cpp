/*
 * Table-driven checks of the meeting rules: a motion's status from its votes, the per-value vote
 * counts, quorum from a head count and from a roster of attendance states, and the text form of
 * the enums in both directions. The outcome test always goes through tally first, so the outcome
 * rules are pinned on counts and not on the order of the votes. Each parameterized suite names its
 * tests after the case's name, so a failure names the row that broke.
 */
#include <gtest/gtest.h>

#include "meetings/rules.h"

namespace quorvel::meetings {
namespace {

// One row of the outcome table: the votes cast and the status they should lead to. The name
// becomes the test's name, so gtest needs it unique and made of letters, digits and underscores
// only.
struct OutcomeCase {
  const char* name;
  std::vector<VoteValue> votes;
  MotionStatus expected;
};

class VoteOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(VoteOutcome, FollowsYeasAgainstNays) { EXPECT_EQ(motion_outcome(tally(GetParam().votes)), GetParam().expected); }

using V = VoteValue;
// The table expects no votes at all to leave the motion Pending. Otherwise it passes only when
// yeas outnumber nays, with abstentions and recusals left out of the count. A tie fails, and so do
// votes with neither a yea nor a nay. For example, majority_of_those_voting has 3 yeas against 2
// nays and passes. minority_with_abstentions has 2 yeas against 3 nays and fails, even though 2
// more members abstained.
INSTANTIATE_TEST_SUITE_P(
    Table, VoteOutcome,
    ::testing::Values(
        OutcomeCase{"no_votes_pending", {}, MotionStatus::Pending},
        OutcomeCase{"one_yea_passes", {V::Yea}, MotionStatus::Passed},
        OutcomeCase{"one_nay_fails", {V::Nay}, MotionStatus::Failed},
        OutcomeCase{"tie_fails", {V::Yea, V::Nay, V::Yea, V::Nay}, MotionStatus::Failed},
        OutcomeCase{"abstentions_do_not_count", {V::Yea, V::Abstain, V::Abstain, V::Abstain}, MotionStatus::Passed},
        OutcomeCase{"recusals_do_not_count", {V::Nay, V::Recused, V::Recused}, MotionStatus::Failed},
        OutcomeCase{"only_abstentions_fail", {V::Abstain, V::Abstain}, MotionStatus::Failed},
        OutcomeCase{"only_recusals_fail", {V::Recused}, MotionStatus::Failed},
        OutcomeCase{
            "majority_of_those_voting", {V::Yea, V::Yea, V::Yea, V::Nay, V::Nay, V::Abstain}, MotionStatus::Passed},
        OutcomeCase{"minority_with_abstentions",
                    {V::Yea, V::Yea, V::Nay, V::Nay, V::Nay, V::Abstain, V::Abstain},
                    MotionStatus::Failed}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected counts are ordered yea, nay, abstain, recused. For example, Abstain, Recused,
// Recused, Yea gives {1, 0, 1, 2}.
TEST(Tally, CountsEachValueApart) {
  const struct {
    std::vector<VoteValue> votes;
    VoteCounts expected;
  } cases[] = {
      {{}, {0, 0, 0, 0}},
      {{V::Yea, V::Yea, V::Nay}, {2, 1, 0, 0}},
      {{V::Abstain, V::Recused, V::Recused, V::Yea}, {1, 0, 1, 2}},
  };
  // EXPECT does not stop the loop, so every row is checked even after an earlier one fails.
  for (const auto& c : cases) EXPECT_EQ(tally(c.votes), c.expected);
}

struct QuorumCase {
  int present, listed;
  bool expected;
};

class QuorumCount : public ::testing::TestWithParam<QuorumCase> {};

// The table expects quorum only when present is more than half of listed. So 2 of 4, being exactly
// half, fails while 3 of 4 passes; 4 of 8 fails and 5 of 8 passes. 0 of 0 fails, since nobody
// present is not more than half of nobody.
TEST_P(QuorumCount, NeedsMoreThanHalf) {
  EXPECT_EQ(has_quorum(GetParam().present, GetParam().listed), GetParam().expected)
      << GetParam().present << " of " << GetParam().listed;
}

INSTANTIATE_TEST_SUITE_P(Table, QuorumCount,
                         ::testing::Values(QuorumCase{3, 5, true}, QuorumCase{2, 4, false}, QuorumCase{3, 4, true},
                                           QuorumCase{1, 1, true}, QuorumCase{0, 0, false}, QuorumCase{0, 1, false},
                                           QuorumCase{4, 8, false}, QuorumCase{5, 8, true}, QuorumCase{2, 5, false}));

using A = AttendanceState;
struct RosterCase {
  const char* name;
  // An empty optional stands for a member whose attendance was never recorded.
  std::vector<std::optional<AttendanceState>> states;
  bool expected;
};

class QuorumRoster : public ::testing::TestWithParam<RosterCase> {};

// Each state becomes a Member attendee whose other fields are fixed placeholders, so only the
// attendance state differs from row to row.
TEST_P(QuorumRoster, PresentLateAndRemoteCount) {
  std::vector<Attendee> roster;
  for (const auto& s : GetParam().states)
    roster.push_back(Attendee{"", "", "x", std::nullopt, AttendeeRole::Member, s});
  EXPECT_EQ(has_quorum(roster), GetParam().expected);
}

// Present, Late and Remote count as present, while Absent, Excused and an unrecorded state do not.
// Every entry counts toward the listed total. For example, the first row has 3 present of 5, which
// is a quorum. excused_are_not_present has 1 of 3, which is not.
INSTANTIATE_TEST_SUITE_P(
    Table, QuorumRoster,
    ::testing::Values(
        RosterCase{"two_present_one_late_of_five", {A::Present, A::Present, A::Late, A::Absent, std::nullopt}, true},
        RosterCase{"two_present_of_four", {A::Present, A::Present, A::Absent, A::Excused}, false},
        RosterCase{"one_remote_of_one", {A::Remote}, true}, RosterCase{"nobody_listed", {}, false},
        RosterCase{"roll_not_taken", {std::nullopt, std::nullopt, std::nullopt}, false},
        RosterCase{"excused_are_not_present", {A::Excused, A::Excused, A::Present}, false},
        RosterCase{"late_and_remote_of_three", {A::Late, A::Remote, A::Absent}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Every value must survive to_text then from_text unchanged.
TEST(ValueTexts, RoundTripEveryValue) {
  for (auto v : {MeetingStatus::Draft, MeetingStatus::Live, MeetingStatus::Adjourned, MeetingStatus::Published,
                 MeetingStatus::Archived})
    EXPECT_EQ(from_text<MeetingStatus>(to_text(v)), v);
  for (auto v : {V::Yea, V::Nay, V::Abstain, V::Recused}) EXPECT_EQ(from_text<VoteValue>(to_text(v)), v);
  for (auto v : {AttendeeRole::Chair, AttendeeRole::ViceChair, AttendeeRole::Member, AttendeeRole::Clerk,
                 AttendeeRole::Guest, AttendeeRole::Presenter})
    EXPECT_EQ(from_text<AttendeeRole>(to_text(v)), v);
  // Values of more than one word are pinned to their lower-case, underscore-joined spelling.
  EXPECT_EQ(to_text(AttendeeRole::ViceChair), "vice_chair");
  EXPECT_EQ(to_text(AgendaItemType::PublicComment), "public_comment");
  // Parsing is exact: an empty string, another case, an unknown word or a trailing space each give
  // a result that tests false.
  for (const char* bad : {"", "Yea", "unknown", "yea "}) EXPECT_FALSE(from_text<VoteValue>(bad)) << bad;
}

}  // namespace
}  // namespace quorvel::meetings
