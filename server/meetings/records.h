/*
 * Declares the meeting domain's enums and plain record structs, and specializes EnumTexts for each
 * enum with its lowercase text. The records refer to one another only by string id: attendees,
 * agenda items and motions carry meeting_id, and a motion may name an agenda item. minutes.cpp
 * reads these values directly. It groups motions under items by agenda_item_id, slices transcripts
 * by video_timestamp and sorts attendees by their attendance.
 */
#pragma once
// The records of a meeting as the domain sees them: plain values, no storage, no wire.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/enum_text.h"

namespace quorvel::meetings {

// Each text mapping, here and in records.cpp, pairs values explicitly, so reordering enumerators
// does not change their texts.
enum class MeetingStatus { Draft, Live, Adjourned, Published, Archived };
enum class MeetingType { Regular, Special, Committee, Hearing, Workshop };
enum class AttendanceState { Present, Absent, Excused, Late, Remote };
enum class AttendeeRole { Chair, ViceChair, Member, Clerk, Guest, Presenter };
enum class AgendaItemType { CallToOrder, RollCall, Approval, Discussion, Action, Report, PublicComment, Adjournment };
enum class VoteValue { Yea, Nay, Abstain, Recused };
enum class MotionStatus { Pending, Passed, Failed };
enum class TemplateType { Verbatim, Summary, ActionItem };
enum class MinutesFormat { Docx, Pdf, Txt };

}  // namespace quorvel::meetings

namespace quorvel {

// The texts match kMeetingStatus in records.cpp. Keep both in step, or the two lookups give
// different texts for the same value.
template <>
struct EnumTexts<meetings::MeetingStatus> {
  static constexpr std::pair<meetings::MeetingStatus, std::string_view> table[] = {
      {meetings::MeetingStatus::Draft, "draft"},         {meetings::MeetingStatus::Live, "live"},
      {meetings::MeetingStatus::Adjourned, "adjourned"}, {meetings::MeetingStatus::Published, "published"},
      {meetings::MeetingStatus::Archived, "archived"},
  };
};

template <>
struct EnumTexts<meetings::MeetingType> {
  static constexpr std::pair<meetings::MeetingType, std::string_view> table[] = {
      {meetings::MeetingType::Regular, "regular"},     {meetings::MeetingType::Special, "special"},
      {meetings::MeetingType::Committee, "committee"}, {meetings::MeetingType::Hearing, "hearing"},
      {meetings::MeetingType::Workshop, "workshop"},
  };
};

template <>
struct EnumTexts<meetings::AttendanceState> {
  static constexpr std::pair<meetings::AttendanceState, std::string_view> table[] = {
      {meetings::AttendanceState::Present, "present"}, {meetings::AttendanceState::Absent, "absent"},
      {meetings::AttendanceState::Excused, "excused"}, {meetings::AttendanceState::Late, "late"},
      {meetings::AttendanceState::Remote, "remote"},
  };
};

template <>
struct EnumTexts<meetings::AttendeeRole> {
  static constexpr std::pair<meetings::AttendeeRole, std::string_view> table[] = {
      {meetings::AttendeeRole::Chair, "chair"},   {meetings::AttendeeRole::ViceChair, "vice_chair"},
      {meetings::AttendeeRole::Member, "member"}, {meetings::AttendeeRole::Clerk, "clerk"},
      {meetings::AttendeeRole::Guest, "guest"},   {meetings::AttendeeRole::Presenter, "presenter"},
  };
};

template <>
struct EnumTexts<meetings::AgendaItemType> {
  static constexpr std::pair<meetings::AgendaItemType, std::string_view> table[] = {
      {meetings::AgendaItemType::CallToOrder, "call_to_order"},
      {meetings::AgendaItemType::RollCall, "roll_call"},
      {meetings::AgendaItemType::Approval, "approval"},
      {meetings::AgendaItemType::Discussion, "discussion"},
      {meetings::AgendaItemType::Action, "action"},
      {meetings::AgendaItemType::Report, "report"},
      {meetings::AgendaItemType::PublicComment, "public_comment"},
      {meetings::AgendaItemType::Adjournment, "adjournment"},
  };
};

template <>
struct EnumTexts<meetings::VoteValue> {
  static constexpr std::pair<meetings::VoteValue, std::string_view> table[] = {
      {meetings::VoteValue::Yea, "yea"},
      {meetings::VoteValue::Nay, "nay"},
      {meetings::VoteValue::Abstain, "abstain"},
      {meetings::VoteValue::Recused, "recused"},
  };
};

template <>
struct EnumTexts<meetings::MotionStatus> {
  static constexpr std::pair<meetings::MotionStatus, std::string_view> table[] = {
      {meetings::MotionStatus::Pending, "pending"},
      {meetings::MotionStatus::Passed, "passed"},
      {meetings::MotionStatus::Failed, "failed"},
  };
};

template <>
struct EnumTexts<meetings::TemplateType> {
  static constexpr std::pair<meetings::TemplateType, std::string_view> table[] = {
      {meetings::TemplateType::Verbatim, "verbatim"},
      {meetings::TemplateType::Summary, "summary"},
      {meetings::TemplateType::ActionItem, "action_item"},
  };
};

template <>
struct EnumTexts<meetings::MinutesFormat> {
  static constexpr std::pair<meetings::MinutesFormat, std::string_view> table[] = {
      {meetings::MinutesFormat::Docx, "docx"},
      {meetings::MinutesFormat::Pdf, "pdf"},
      {meetings::MinutesFormat::Txt, "txt"},
  };
};

}  // namespace quorvel

namespace quorvel::meetings {

struct Meeting {
  // Attendees, agenda items and motions link to this meeting by holding id as their meeting_id.
  std::string id, title;
  MeetingType meeting_type = MeetingType::Regular;
  // Minutes turn scheduled_start into readable form. The missing-transcript note names document_id
  // as the linked recording's document.
  std::optional<std::string> body_name, location, scheduled_start, document_id;
  MeetingStatus status = MeetingStatus::Draft;
  bool is_public = false;
  std::string created_at;
};

struct Attendee {
  std::string id, meeting_id, name;
  std::optional<std::string> title;
  AttendeeRole role = AttendeeRole::Member;
  std::optional<AttendanceState> attendance;  // none: the roll has not been taken
};

struct AgendaItem {
  std::string id, meeting_id, title;
  AgendaItemType item_type = AgendaItemType::Discussion;
  // The minutes do not read sort_order; they take agenda items in the order they are given.
  long long sort_order = 0;
  // A blank item_number makes the minutes number the item by its agenda position.
  std::optional<std::string> item_number, description;
  // Marks where the item's discussion begins. Without it the item gets no transcript excerpts, and
  // it does not bound other items' excerpts.
  std::optional<double> video_timestamp;
};

struct VoteCounts {
  // recused is stored, but the Result line in the minutes prints only yea, nay and abstain.
  int yea = 0, nay = 0, abstain = 0, recused = 0;
  // Defaulted equality compares all four counts.
  bool operator==(const VoteCounts&) const = default;
};

struct Motion {
  std::string id, meeting_id, motion_text;
  // An agenda_item_id that is absent, or that names no listed item, puts the motion under Other
  // Motions.
  std::optional<std::string> agenda_item_id, moved_by, seconded_by;
  VoteCounts counts;
  MotionStatus status = MotionStatus::Pending;
};

struct Vote {
  std::string attendee_id;
  VoteValue vote = VoteValue::Yea;
};

struct MinutesTemplate {
  std::string id, name;
  TemplateType template_type = TemplateType::Summary;
  bool built_in = false;
};

}  // namespace quorvel::meetings
