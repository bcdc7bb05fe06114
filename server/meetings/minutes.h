#pragma once
// What the minutes of a meeting say, assembled from its plain records; and how they
// are laid out as a document. No storage and no wire format here.

#include <optional>
#include <string>
#include <vector>

#include "documents/rich_document.h"
#include "documents/transcript.h"
#include "meetings/records.h"

namespace quorvel::meetings {

// The linked recording's transcript as far as it could be found.
struct TranscriptLookup {
  enum State { NotLinked, Missing, Found } state = NotLinked;
  std::vector<TranscriptLine> lines;
};

struct MinutesInput {
  Meeting meeting;
  std::vector<Attendee> attendees;
  std::vector<AgendaItem> agenda;  // in agenda order
  std::vector<Motion> motions;     // in creation order, with counts and status
  TranscriptLookup transcript;
};

struct DiscussionEntry {
  double start = 0;
  std::string speaker, text;
};

struct MinutesMotion {
  std::string text;
  std::optional<std::string> moved_by, seconded_by;
  MotionStatus status = MotionStatus::Pending;
  VoteCounts counts;
};

struct RollCall {
  std::vector<std::string> present, absent, not_recorded;
  int listed = 0;
  bool quorum = false;
};

struct AgendaSection {
  std::optional<std::string> item_number;
  std::string title;
  std::optional<std::string> description;
  std::vector<MinutesMotion> motions;
  std::vector<DiscussionEntry> discussion;
};

struct Minutes {
  TemplateType type = TemplateType::Summary;
  std::string title;
  std::optional<std::string> body_name, location, scheduled_start;
  RollCall roll_call;
  std::vector<AgendaSection> sections;
  std::vector<TranscriptLine> transcript;  // the whole transcript, verbatim minutes only
  std::vector<std::string> notes;          // what is missing, in words
};

// The lines that start at or after `from` and before `until` (no end: to the last line).
std::vector<DiscussionEntry> excerpts(const std::vector<TranscriptLine>& lines, double from,
                                      std::optional<double> until);

Minutes assemble_minutes(const MinutesInput& input, TemplateType type);

// Headings and paragraphs for the file writers.
RichDocument lay_out(const Minutes& minutes);

std::string_view template_label(TemplateType type);

}  // namespace quorvel::meetings
