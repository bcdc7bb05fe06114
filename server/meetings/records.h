#pragma once
// The records of a meeting as the domain sees them: plain values, no storage, no wire.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::meetings {

enum class MeetingStatus { Draft, Live, Adjourned, Published, Archived };
enum class MeetingType { Regular, Special, Committee, Hearing, Workshop };
enum class AttendanceState { Present, Absent, Excused, Late, Remote };
enum class AttendeeRole { Chair, ViceChair, Member, Clerk, Guest, Presenter };
enum class AgendaItemType { CallToOrder, RollCall, Approval, Discussion, Action, Report, PublicComment, Adjournment };
enum class VoteValue { Yea, Nay, Abstain, Recused };
enum class MotionStatus { Pending, Passed, Failed };
enum class TemplateType { Verbatim, Summary, ActionItem };
enum class MinutesFormat { Docx, Pdf, Txt };

// One text per value, both ways; parse_* gives nullopt for any other text.
std::string_view to_text(MeetingStatus v);
std::string_view to_text(MeetingType v);
std::string_view to_text(AttendanceState v);
std::string_view to_text(AttendeeRole v);
std::string_view to_text(AgendaItemType v);
std::string_view to_text(VoteValue v);
std::string_view to_text(MotionStatus v);
std::string_view to_text(TemplateType v);
std::string_view to_text(MinutesFormat v);

std::optional<MeetingStatus> parse_meeting_status(std::string_view s);
std::optional<MeetingType> parse_meeting_type(std::string_view s);
std::optional<AttendanceState> parse_attendance(std::string_view s);
std::optional<AttendeeRole> parse_role(std::string_view s);
std::optional<AgendaItemType> parse_item_type(std::string_view s);
std::optional<VoteValue> parse_vote(std::string_view s);
std::optional<TemplateType> parse_template_type(std::string_view s);
std::optional<MinutesFormat> parse_format(std::string_view s);

struct Meeting {
  std::string id, title;
  MeetingType meeting_type = MeetingType::Regular;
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
  long long sort_order = 0;
  std::optional<std::string> item_number, description;
  std::optional<double> video_timestamp;
};

struct VoteCounts {
  int yea = 0, nay = 0, abstain = 0, recused = 0;
  bool operator==(const VoteCounts&) const = default;
};

struct Motion {
  std::string id, meeting_id, motion_text;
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
