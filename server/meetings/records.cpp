/*
 * Maps each meeting enum to its lowercase text and back, through one constexpr table per enum
 * scanned by two shared templates. to_text returns an empty view for a value missing from its
 * table. Each parse_* returns nullopt for text that matches no entry exactly, so "Draft" or "
 * draft" is rejected. The strings match the EnumTexts tables in records.h, but these functions
 * read only the tables below, so a new enumerator needs an entry in both places.
 */
#include "meetings/records.h"

#include <array>
#include <utility>

namespace quorvel::meetings {
namespace {

// Each table pairs an enumerator with its text, and lookups scan it in order so the first match
// wins. A text or value must therefore not appear twice in one table.
template <class E, std::size_t N>
using Texts = std::array<std::pair<E, std::string_view>, N>;

constexpr Texts<MeetingStatus, 5> kMeetingStatus{{{MeetingStatus::Draft, "draft"},
                                                  {MeetingStatus::Live, "live"},
                                                  {MeetingStatus::Adjourned, "adjourned"},
                                                  {MeetingStatus::Published, "published"},
                                                  {MeetingStatus::Archived, "archived"}}};
constexpr Texts<MeetingType, 5> kMeetingType{{{MeetingType::Regular, "regular"},
                                              {MeetingType::Special, "special"},
                                              {MeetingType::Committee, "committee"},
                                              {MeetingType::Hearing, "hearing"},
                                              {MeetingType::Workshop, "workshop"}}};
constexpr Texts<AttendanceState, 5> kAttendance{{{AttendanceState::Present, "present"},
                                                 {AttendanceState::Absent, "absent"},
                                                 {AttendanceState::Excused, "excused"},
                                                 {AttendanceState::Late, "late"},
                                                 {AttendanceState::Remote, "remote"}}};
// Multi-word values use snake_case, as in vice_chair, and parsing expects exactly that form.
constexpr Texts<AttendeeRole, 6> kRole{{{AttendeeRole::Chair, "chair"},
                                        {AttendeeRole::ViceChair, "vice_chair"},
                                        {AttendeeRole::Member, "member"},
                                        {AttendeeRole::Clerk, "clerk"},
                                        {AttendeeRole::Guest, "guest"},
                                        {AttendeeRole::Presenter, "presenter"}}};
// Parsing is exact, so "call-to-order" or "CallToOrder" gives nullopt.
constexpr Texts<AgendaItemType, 8> kItemType{{{AgendaItemType::CallToOrder, "call_to_order"},
                                              {AgendaItemType::RollCall, "roll_call"},
                                              {AgendaItemType::Approval, "approval"},
                                              {AgendaItemType::Discussion, "discussion"},
                                              {AgendaItemType::Action, "action"},
                                              {AgendaItemType::Report, "report"},
                                              {AgendaItemType::PublicComment, "public_comment"},
                                              {AgendaItemType::Adjournment, "adjournment"}}};
constexpr Texts<VoteValue, 4> kVote{{{VoteValue::Yea, "yea"},
                                     {VoteValue::Nay, "nay"},
                                     {VoteValue::Abstain, "abstain"},
                                     {VoteValue::Recused, "recused"}}};
// lay_out upper-cases this text for the Result line of each motion, so "failed" prints as
// "FAILED".
constexpr Texts<MotionStatus, 3> kMotionStatus{
    {{MotionStatus::Pending, "pending"}, {MotionStatus::Passed, "passed"}, {MotionStatus::Failed, "failed"}}};
// These lowercase texts are for parsing and storage. Readers see the separate labels from
// template_label in minutes.cpp, such as "Action Items".
constexpr Texts<TemplateType, 3> kTemplateType{{{TemplateType::Verbatim, "verbatim"},
                                                {TemplateType::Summary, "summary"},
                                                {TemplateType::ActionItem, "action_item"}}};
// parse_format accepts only these three lowercase texts.
constexpr Texts<MinutesFormat, 3> kFormat{
    {{MinutesFormat::Docx, "docx"}, {MinutesFormat::Pdf, "pdf"}, {MinutesFormat::Txt, "txt"}}};

// Linear scan over at most eight entries. A value absent from the table gives an empty view, which
// callers receive as blank text rather than an error.
template <class E, std::size_t N>
std::string_view text_of(const Texts<E, N>& table, E value) {
  for (const auto& [v, t] : table)
    if (v == value) return t;
  return {};
}

// Matching is exact and case-sensitive, with no trimming.
template <class E, std::size_t N>
std::optional<E> value_of(const Texts<E, N>& table, std::string_view text) {
  for (const auto& [v, t] : table)
    if (t == text) return v;
  return std::nullopt;
}

}  // namespace

// One overload per enum lets callers write to_text(v) for any of them; the argument's type selects
// the table.
std::string_view to_text(MeetingStatus v) { return text_of(kMeetingStatus, v); }
std::string_view to_text(MeetingType v) { return text_of(kMeetingType, v); }
std::string_view to_text(AttendanceState v) { return text_of(kAttendance, v); }
std::string_view to_text(AttendeeRole v) { return text_of(kRole, v); }
std::string_view to_text(AgendaItemType v) { return text_of(kItemType, v); }
std::string_view to_text(VoteValue v) { return text_of(kVote, v); }
std::string_view to_text(MotionStatus v) { return text_of(kMotionStatus, v); }
std::string_view to_text(TemplateType v) { return text_of(kTemplateType, v); }
std::string_view to_text(MinutesFormat v) { return text_of(kFormat, v); }

// Each parser carries its type in its name: the argument is a string_view for all of them, so
// overloading could not choose the table.
std::optional<MeetingStatus> parse_meeting_status(std::string_view s) { return value_of(kMeetingStatus, s); }
std::optional<MeetingType> parse_meeting_type(std::string_view s) { return value_of(kMeetingType, s); }
std::optional<AttendanceState> parse_attendance(std::string_view s) { return value_of(kAttendance, s); }
std::optional<AttendeeRole> parse_role(std::string_view s) { return value_of(kRole, s); }
std::optional<AgendaItemType> parse_item_type(std::string_view s) { return value_of(kItemType, s); }
std::optional<VoteValue> parse_vote(std::string_view s) { return value_of(kVote, s); }
std::optional<TemplateType> parse_template_type(std::string_view s) { return value_of(kTemplateType, s); }
std::optional<MinutesFormat> parse_format(std::string_view s) { return value_of(kFormat, s); }

}  // namespace quorvel::meetings
