/*
 * Turns a meeting's plain records into Minutes and then into a RichDocument. assemble_minutes
 * picks sections, motions, roll call and transcript excerpts for a template type, and lay_out
 * renders that result as blocks. The two steps share no state: lay_out reads only what
 * assemble_minutes put into Minutes, so anything left out there never reaches the document. That
 * covers discussion in action-item minutes and the full transcript outside verbatim minutes.
 * Helpers in the unnamed namespace handle blank checks, joining names and slicing the transcript
 * by agenda timestamps.
 */
#include "meetings/minutes.h"

#include <algorithm>
#include <cctype>

#include "core/date_time.h"
#include "documents/writers.h"
#include "meetings/rules.h"

namespace quorvel::meetings {
namespace {

// Absent or all whitespace counts as blank, and so does an empty string, since all_of over nothing
// is true. The unsigned char cast keeps isspace defined for bytes above 127.
bool blank(const std::optional<std::string>& s) {
  return !s || std::all_of(s->begin(), s->end(), [](unsigned char c) { return std::isspace(c); });
}

// Uppercases byte by byte through toupper, so only letters the current C locale maps change. The
// motion result "passed" becomes "PASSED".
std::string upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The separator goes only between names: {"A","B"} with ", " gives "A, B", and an empty list gives
// an empty string.
std::string join(const std::vector<std::string>& names, std::string_view sep) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += sep;
    out += n;
  }
  return out;
}

// Keeps only what the minutes print of a motion; its ids and agenda link are dropped.
MinutesMotion minutes_motion(const Motion& m) { return {m.motion_text, m.moved_by, m.seconded_by, m.status, m.counts}; }

// Where the next item begins: the earliest timestamp of another item after this one's.
std::optional<double> next_timestamp(const std::vector<AgendaItem>& agenda, double from) {
  // Compares timestamps, not agenda positions, and takes only strictly later ones. With items at
  // 300, 60 and 600, the item at 60 ends at 300, and the item at 600 gets none, so its excerpts
  // run to the last line. Two items sharing a timestamp both end at the next later one.
  std::optional<double> next;
  for (const auto& item : agenda)
    if (item.video_timestamp && *item.video_timestamp > from && (!next || *item.video_timestamp < *next))
      next = item.video_timestamp;
  return next;
}

// listed counts every attendee, including those with no attendance yet, so the quorum line can
// read "2 of 5 present" while other names sit under Not recorded.
RollCall roll_call(const std::vector<Attendee>& attendees) {
  RollCall rc;
  rc.listed = static_cast<int>(attendees.size());
  for (const auto& a : attendees) {
    if (!a.attendance)
      rc.not_recorded.push_back(a.name);
    else if (counts_as_present(a.attendance))
      rc.present.push_back(a.name);
    else
      rc.absent.push_back(a.name);
  }
  rc.quorum = has_quorum(attendees);
  return rc;
}

}  // namespace

// The empty return covers a value outside the three enumerators.
std::string_view template_label(TemplateType type) {
  switch (type) {
    case TemplateType::Verbatim: return "Verbatim";
    case TemplateType::Summary: return "Summary";
    case TemplateType::ActionItem: return "Action Items";
  }
  return "";
}

std::vector<DiscussionEntry> excerpts(const std::vector<TranscriptLine>& lines, double from,
                                      std::optional<double> until) {
  std::vector<DiscussionEntry> out;
  // The range is half-open and keeps transcript order: from 60 until 300 takes a line at 60 but
  // leaves a line at 300 to the next item.
  for (const auto& l : lines)
    if (l.start >= from && (!until || l.start < *until)) out.push_back({l.start, l.speaker, l.text});
  return out;
}

Minutes assemble_minutes(const MinutesInput& in, TemplateType type) {
  Minutes m;
  m.type = type;
  m.title = in.meeting.title;
  m.body_name = in.meeting.body_name;
  m.location = in.meeting.location;
  // The minutes are read by people: no raw ISO text in their header.
  if (in.meeting.scheduled_start) m.scheduled_start = readable_date_time(*in.meeting.scheduled_start);
  m.roll_call = roll_call(in.attendees);

  // Action-item minutes carry no discussion, so they also skip every note about the transcript.
  const bool with_discussion = type != TemplateType::ActionItem;
  const bool transcript = in.transcript.state == TranscriptLookup::Found;

  if (in.attendees.empty()) m.notes.push_back("No attendees are listed for this meeting, so there is no roll call.");
  if (in.agenda.empty()) m.notes.push_back("No agenda items are listed for this meeting.");
  if (with_discussion && in.transcript.state == TranscriptLookup::NotLinked)
    m.notes.push_back("No recording is linked to this meeting, so the minutes hold no transcript.");
  if (with_discussion && in.transcript.state == TranscriptLookup::Missing)
    m.notes.push_back("The transcript of the linked recording (document " + in.meeting.document_id.value_or("") +
                      ") is not available.");
  if (with_discussion && transcript && !in.agenda.empty() &&
      std::none_of(in.agenda.begin(), in.agenda.end(),
                   [](const AgendaItem& a) { return a.video_timestamp.has_value(); }))
    m.notes.push_back("No agenda item has a video timestamp, so no discussion is placed under the items.");

  for (std::size_t i = 0; i < in.agenda.size(); ++i) {
    const auto& item = in.agenda[i];
    AgendaSection s;
    // The fallback is the item's position in the whole agenda, counting items skipped below. The
    // third item reads "3" even when the second is left out.
    s.item_number = blank(item.item_number) ? std::to_string(i + 1) : *item.item_number;
    s.title = item.title;
    if (!blank(item.description)) s.description = item.description;
    for (const auto& mo : in.motions)
      if (mo.agenda_item_id == item.id) s.motions.push_back(minutes_motion(mo));
    // Action-item minutes keep an item only if it is an action or has a motion, so no motion is
    // lost by skipping.
    if (type == TemplateType::ActionItem && item.item_type != AgendaItemType::Action && s.motions.empty()) continue;
    if (with_discussion && transcript && item.video_timestamp)
      s.discussion =
          excerpts(in.transcript.lines, *item.video_timestamp, next_timestamp(in.agenda, *item.video_timestamp));
    m.sections.push_back(std::move(s));
  }

  // Motions whose item was deleted, or that never had one, still belong in the record.
  AgendaSection other;
  other.title = "Other Motions";
  for (const auto& mo : in.motions) {
    // A motion with no agenda_item_id, or with an id absent from the agenda, lands here. A motion
    // matched to an item above is not repeated.
    const bool placed = mo.agenda_item_id && std::any_of(in.agenda.begin(), in.agenda.end(), [&](const AgendaItem& a) {
                          return a.id == *mo.agenda_item_id;
                        });
    if (!placed) other.motions.push_back(minutes_motion(mo));
  }
  // The section has no item_number, so its heading prints without a number. It is added only when
  // it holds a motion.
  if (!other.motions.empty()) m.sections.push_back(std::move(other));

  // Only verbatim minutes carry the whole transcript.
  if (type == TemplateType::Verbatim && transcript) m.transcript = in.transcript.lines;
  return m;
}

RichDocument lay_out(const Minutes& m) {
  RichDocument d;
  auto add = [&d](BlockKind kind, std::vector<Span> spans) { d.blocks.push_back({kind, std::move(spans)}); };
  add(BlockKind::Title, {{m.title}});
  std::vector<std::string> facts;
  // Blank facts are skipped. A body name and start with no location give "Body | start", and a
  // meeting with none of the three gets no fact line.
  for (const auto* f : {&m.body_name, &m.location, &m.scheduled_start})
    if (!blank(*f)) facts.push_back(**f);
  if (!facts.empty()) add(BlockKind::Subtitle, {{join(facts, " | ")}});
  add(BlockKind::Subtitle, {{"Minutes (" + std::string(template_label(m.type)) + ")"}});
  for (const auto& n : m.notes) add(BlockKind::Note, {{n}});

  add(BlockKind::Heading, {{"Roll Call"}});
  add(BlockKind::Paragraph,
      {{"Present: ", true}, {m.roll_call.present.empty() ? "none" : join(m.roll_call.present, ", ")}});
  add(BlockKind::Paragraph,
      {{"Absent: ", true}, {m.roll_call.absent.empty() ? "none" : join(m.roll_call.absent, ", ")}});
  if (!m.roll_call.not_recorded.empty())
    add(BlockKind::Paragraph, {{"Not recorded: ", true}, {join(m.roll_call.not_recorded, ", ")}});
  // present.size() counts names and listed counts all attendees. The Yes/No comes from has_quorum,
  // not from this ratio.
  add(BlockKind::Paragraph,
      {{"Quorum: ", true},
       {std::string(m.roll_call.quorum ? "Yes" : "No") + " (" + std::to_string(m.roll_call.present.size()) + " of " +
        std::to_string(m.roll_call.listed) + " present)"}});

  for (const auto& s : m.sections) {
    add(BlockKind::Heading, {{(s.item_number ? *s.item_number + ". " : std::string()) + s.title}});
    if (s.description) add(BlockKind::Paragraph, {{*s.description}});
    for (const auto& mo : s.motions) {
      add(BlockKind::Indented, {{"MOTION: ", true}, {mo.text}});
      // The whole line is left out when nobody moved the motion. When it is printed, Seconded by
      // may be empty.
      if (!blank(mo.moved_by))
        add(BlockKind::Indented, {{"Moved by: " + *mo.moved_by + " | Seconded by: " + mo.seconded_by.value_or("")}});
      // Recused votes are not printed here. Example: "Result: PASSED (Yea: 4, Nay: 1, Abstain:
      // 0)".
      add(BlockKind::Indented,
          {{"Result: " + upper(to_text(mo.status)) + " (Yea: " + std::to_string(mo.counts.yea) +
                ", Nay: " + std::to_string(mo.counts.nay) + ", Abstain: " + std::to_string(mo.counts.abstain) + ")",
            true}});
    }
    if (!s.discussion.empty()) add(BlockKind::Paragraph, {{"Discussion", true}});
    for (const auto& e : s.discussion)
      add(BlockKind::Indented, {{"[" + format_clock(e.start) + "] " + e.speaker + ": ", true}, {e.text}});
  }

  if (!m.transcript.empty()) {
    add(BlockKind::Heading, {{"Verbatim Transcript"}});
    for (const auto& l : m.transcript)
      add(BlockKind::Paragraph, {{"[" + format_clock(l.start) + "] " + l.speaker + ": ", true}, {l.text}});
  }
  return d;
}

}  // namespace quorvel::meetings
