/*
 * Builds the wire forms of meeting records: meetings, attendees, agenda items, motions, votes,
 * templates and generated minutes. Optional strings become an explicit null, and enums go out
 * through to_text as owned strings. Vote tallies are flattened into yea, nay, abstain and recused
 * keys beside a motion's other fields. Minutes are the one nested form: a list of typed sections
 * that starts with the roll call, continues with one section per agenda item and may end with the
 * full transcript.
 */
#include "api/meeting_json.h"

namespace quorvel::meetings {
namespace {

using nlohmann::json;

json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }
// Copies a to_text view into an owned std::string before it is placed in the json.
std::string str(std::string_view v) { return std::string(v); }

// A motion as it appears inside minutes: the same status and tallies as the stored Motion form,
// without its ids or agenda link.
json motion_json(const MinutesMotion& m) {
  return {{"text", m.text},
          {"moved_by", opt(m.moved_by)},
          {"seconded_by", opt(m.seconded_by)},
          {"status", str(to_text(m.status))},
          {"yea", m.counts.yea},
          {"nay", m.counts.nay},
          {"abstain", m.counts.abstain},
          {"recused", m.counts.recused}};
}

}  // namespace

json to_json(const Meeting& m) {
  return {{"id", m.id},
          {"title", m.title},
          {"meeting_type", str(to_text(m.meeting_type))},
          {"body_name", opt(m.body_name)},
          {"status", str(to_text(m.status))},
          {"is_public", m.is_public},
          {"location", opt(m.location)},
          {"scheduled_start", opt(m.scheduled_start)},
          {"document_id", opt(m.document_id)},
          {"created_at", m.created_at}};
}

json to_json(const Attendee& a) {
  return {{"id", a.id},
          {"meeting_id", a.meeting_id},
          {"name", a.name},
          {"title", opt(a.title)},
          {"role", str(to_text(a.role))},
          {"attendance", a.attendance ? json(str(to_text(*a.attendance))) : json(nullptr)}};
}

json to_json(const AgendaItem& i) {
  return {{"id", i.id},
          {"meeting_id", i.meeting_id},
          {"item_number", opt(i.item_number)},
          {"title", i.title},
          {"item_type", str(to_text(i.item_type))},
          {"sort_order", i.sort_order},
          {"description", opt(i.description)},
          {"video_timestamp", i.video_timestamp ? json(*i.video_timestamp) : json(nullptr)}};
}

json to_json(const Motion& m) {
  return {{"id", m.id},
          {"meeting_id", m.meeting_id},
          {"motion_text", m.motion_text},
          {"status", str(to_text(m.status))},
          {"moved_by", opt(m.moved_by)},
          {"seconded_by", opt(m.seconded_by)},
          {"agenda_item_id", opt(m.agenda_item_id)},
          {"yea", m.counts.yea},
          {"nay", m.counts.nay},
          {"abstain", m.counts.abstain},
          {"recused", m.counts.recused}};
}

json to_json(const Vote& v) { return {{"attendee_id", v.attendee_id}, {"vote", str(to_text(v.vote))}}; }

json to_json(const MinutesTemplate& t) {
  return {{"id", t.id}, {"name", t.name}, {"template_type", str(to_text(t.template_type))}, {"built_in", t.built_in}};
}

json to_json(const Minutes& m) {
  json sections = json::array();
  const auto& rc = m.roll_call;
  // The roll call is always the first section. present_count is the size of the present list, so
  // three names present give 3.
  sections.push_back({{"type", "roll_call"},
                      {"present", rc.present},
                      {"absent", rc.absent},
                      {"not_recorded", rc.not_recorded},
                      {"quorum", rc.quorum},
                      {"present_count", rc.present.size()},
                      {"listed", rc.listed}});
  for (const auto& s : m.sections) {
    json motions = json::array(), discussion = json::array();
    for (const auto& mo : s.motions) motions.push_back(motion_json(mo));
    for (const auto& d : s.discussion)
      discussion.push_back({{"speaker", d.speaker}, {"text", d.text}, {"start", d.start}});
    json section = {{"type", "agenda_item"}, {"title", s.title}, {"motions", motions}, {"discussion", discussion}};
    // item_number and description are added only when set; unlike the top-level fields, these keys
    // are omitted rather than sent as null.
    if (s.item_number) section["item_number"] = *s.item_number;
    if (s.description) section["description"] = *s.description;
    sections.push_back(std::move(section));
  }
  // The page renders agenda-shaped sections, so the full transcript travels as one.
  if (!m.transcript.empty()) {
    json lines = json::array();
    // Transcript lines take the same speaker, text and start shape as discussion entries, so the
    // page can render them the same way.
    for (const auto& l : m.transcript) lines.push_back({{"speaker", l.speaker}, {"text", l.text}, {"start", l.start}});
    sections.push_back(
        {{"type", "agenda_item"}, {"title", "Verbatim Transcript"}, {"motions", json::array()}, {"discussion", lines}});
  }
  // The template type comes from the minutes' own type field.
  return {{"title", m.title},
          {"body_name", opt(m.body_name)},
          {"location", opt(m.location)},
          {"scheduled_start", opt(m.scheduled_start)},
          {"template_type", str(to_text(m.type))},
          {"sections", sections},
          {"notes", m.notes}};
}

}  // namespace quorvel::meetings
