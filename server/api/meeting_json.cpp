#include "api/meeting_json.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <sstream>

#include "core/date_time.h"

namespace quorvel {
namespace {

using nlohmann::json;
using namespace meetings;

json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }
std::string str(std::string_view v) { return std::string(v); }

bool is_blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

// Characters, not bytes: a name in Greek takes two bytes a letter.
std::size_t characters(const std::string& s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

std::string number_text(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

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
    if (s.item_number) section["item_number"] = *s.item_number;
    if (s.description) section["description"] = *s.description;
    sections.push_back(std::move(section));
  }
  // The page renders agenda-shaped sections, so the full transcript travels as one.
  if (!m.transcript.empty()) {
    json lines = json::array();
    for (const auto& l : m.transcript) lines.push_back({{"speaker", l.speaker}, {"text", l.text}, {"start", l.start}});
    sections.push_back(
        {{"type", "agenda_item"}, {"title", "Verbatim Transcript"}, {"motions", json::array()}, {"discussion", lines}});
  }
  return {{"title", m.title},
          {"body_name", opt(m.body_name)},
          {"location", opt(m.location)},
          {"scheduled_start", opt(m.scheduled_start)},
          {"template_type", str(to_text(m.type))},
          {"sections", sections},
          {"notes", m.notes}};
}

std::optional<std::string> BodyReader::raw_text(const char* key, std::size_t most) {
  if (error_) return std::nullopt;
  auto it = o_.find(key);
  if (it == o_.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    fail(std::string(key) + " must be text");
    return std::nullopt;
  }
  const std::size_t cap = most ? most : cap_;
  if (characters(it->get_ref<const std::string&>()) > cap) {
    fail(std::string(key) + " must be at most " + std::to_string(cap) + " characters long");
    return std::nullopt;
  }
  return it->get<std::string>();
}

std::optional<std::string> BodyReader::required_text(const char* key, std::size_t most) {
  auto t = raw_text(key, most);
  if (!error_ && (!t || is_blank(*t))) fail(std::string(key) + " must not be empty");
  return error_ ? std::nullopt : t;
}

std::optional<std::string> BodyReader::nonblank_text(const char* key, std::size_t most) {
  auto t = raw_text(key, most);
  if (t && is_blank(*t)) fail(std::string(key) + " must not be empty");
  return error_ ? std::nullopt : t;
}

std::optional<std::string> BodyReader::text(const char* key, std::size_t most) {
  auto t = raw_text(key, most);
  if (t && is_blank(*t)) return std::nullopt;
  return t;
}

NullableText BodyReader::nullable_text(const char* key, std::size_t most) {
  if (error_ || !o_.contains(key)) return std::nullopt;
  return NullableText(text(key, most));
}

NullableText BodyReader::nullable_date(const char* key) {
  auto v = nullable_text(key);
  // Lists and the archive group by the date in front, so it must be a day that exists.
  if (v && *v && !is_iso_date_time(**v)) {
    fail(std::string(key) +
         " must be a real date and time in ISO 8601, such as 2024-03-05T19:00:00 or 2024-03-05T19:00:00+01:00");
    return std::nullopt;
  }
  return v;
}

std::optional<long long> BodyReader::integer(const char* key, long long low, long long high) {
  if (error_) return std::nullopt;
  auto it = o_.find(key);
  if (it == o_.end() || it->is_null()) return std::nullopt;
  // Read unsigned numbers as such first: 2^63 and up do not fit a long long.
  const bool fits = it->is_number_unsigned()
                        ? it->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<long long>::max())
                        : it->is_number_integer();
  if (!fits || it->get<long long>() < low || it->get<long long>() > high) {
    fail(std::string(key) + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return std::nullopt;
  }
  return it->get<long long>();
}

std::optional<bool> BodyReader::boolean(const char* key) {
  if (error_) return std::nullopt;
  auto it = o_.find(key);
  if (it == o_.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) {
    fail(std::string(key) + " must be true or false");
    return std::nullopt;
  }
  return it->get<bool>();
}

std::optional<std::optional<double>> BodyReader::nullable_number(const char* key, double most) {
  if (error_) return std::nullopt;
  auto it = o_.find(key);
  if (it == o_.end()) return std::nullopt;
  if (it->is_null()) return std::optional<double>();
  // NaN fails both comparisons, so it is refused with the rest.
  if (!it->is_number() || !(it->get<double>() >= 0 && it->get<double>() <= most)) {
    fail(std::string(key) + " must be a number of seconds from 0 to " + number_text(most));
    return std::nullopt;
  }
  return std::optional<double>(it->get<double>());
}

}  // namespace quorvel
