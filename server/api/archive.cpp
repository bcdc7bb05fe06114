#include <algorithm>
#include <map>
#include <mutex>

#include "api/marks_json.h"
#include "api/meeting_json.h"
#include "api/respond.h"
#include "api/routes.h"
#include "api/search_params.h"
#include "core/file_name_text.h"
#include "documents/writers.h"
#include "http/range.h"
#include "search/query.h"
#include "store/archive_store.h"
#include "store/editorial_store.h"
#include "store/marks_store.h"
#include "store/meeting_store.h"
#include "store/search_store.h"

namespace quorvel {
namespace {

using json = nlohmann::json;
using http::Request;
using http::Response;

constexpr int kArchiveHits = 100;

// The replies of the lists, rendered once per state of the meetings: every visitor asks
// for the same months while the meetings change a few times a day.
class ReplyCache {
 public:
  template <class Render>
  Response get(std::int64_t generation, const std::string& key, Render render) {
    {
      std::lock_guard g(mutex_);
      if (generation != generation_) {
        replies_.clear();
        generation_ = generation;
      }
      if (const auto it = replies_.find(key); it != replies_.end()) return it->second;
    }
    // Rendered outside the lock, so readers never wait for each other; a reply rendered
    // from a later state than `generation` is still the answer of a current state.
    Response out = render();
    std::lock_guard g(mutex_);
    if (generation == generation_ && out.status == 200) {
      if (replies_.size() >= kMostReplies) replies_.clear();
      replies_.emplace(key, out);
    }
    return out;
  }

 private:
  static constexpr std::size_t kMostReplies = 256;
  std::mutex mutex_;
  std::int64_t generation_ = -1;
  std::map<std::string, Response> replies_;
};

struct Archive {
  Database& db;
  ArchiveStore archive;
  MeetingStore meetings;
  SearchStore search;
  ReplyCache replies;
  explicit Archive(Database& d) : db(d), archive(d), meetings(d), search(d) {}
};

std::string key_part(const std::optional<std::string>& v) { return v ? "=" + *v : std::string(); }

// One answer for a meeting that is unknown and for one that is not published, so the
// archive tells nothing about meetings it does not show.
Error meeting_missing() { return not_found("Meeting not found"); }

Result<meetings::Meeting> published(Archive& a, const Request& r) {
  const auto id = a.archive.published_meeting_id(*r.param("meeting_id"));
  if (!id) return meeting_missing();
  auto m = a.meetings.get_meeting(*id);
  if (!m) return meeting_missing();
  return std::move(*m);
}

// The meeting's lines in the time of the whole recording, in time order.
std::vector<TranscriptLine> meeting_lines(Archive& a, const meetings::Meeting& m) {
  if (!m.document_id) return {};
  auto lines = EditorialStore(a.db).transcript_lines(*m.document_id).value_or(std::vector<TranscriptLine>{});
  std::stable_sort(lines.begin(), lines.end(), [](const auto& x, const auto& y) { return x.start < y.start; });
  return lines;
}

std::vector<DocumentPart> meeting_parts(Archive& a, const meetings::Meeting& m) {
  if (!m.document_id) return {};
  return a.archive.document_parts(*m.document_id);
}

Response list_meetings(Archive& a, Request& r) {
  ArchiveFilter f;
  auto year = query_int(r, "year", 1, 9999, 0);
  if (!year) return respond(year.error());
  auto month = query_int(r, "month", 1, 12, 0);
  if (!month) return respond(month.error());
  if (*year) f.year = *year;
  if (*month) f.month = *month;
  f.body_name = query_text(r, "body_name");
  if (auto type = query_text(r, "meeting_type")) {
    if (!from_text<meetings::MeetingType>(*type)) return respond(bad_request("Unknown meeting_type \"" + *type + "\""));
    f.meeting_type = *type;
  }
  // Read first: the reply then shows that state or a later one.
  const auto generation = a.archive.generation();
  const std::string key = "meetings\x1f" + std::to_string(*year) + '\x1f' + std::to_string(*month) + '\x1f' +
                          key_part(f.body_name) + '\x1f' + key_part(f.meeting_type);
  return a.replies.get(generation, key, [&] {
    json out = json::array();
    for (const auto& m : a.archive.published_meetings(f)) out.push_back(to_json(m));
    const auto total = out.size();
    return Response::json(200, {{"meetings", std::move(out)}, {"total", total}});
  });
}

Response bodies(Archive& a, Request&) { return Response::json(200, {{"bodies", a.archive.bodies()}}); }

Response calendar_reply(Archive& a, int year, std::optional<int> m) {
  json counts = json::array();
  int total = 0;
  for (const auto& [unit, n] : a.archive.calendar(year, m)) {
    counts.push_back({{m ? "day" : "month", unit}, {"count", n}});
    total += n;
  }
  json out = {{"year", year}, {"total", total}};
  if (m) {
    out["month"] = *m;
    out["days"] = std::move(counts);
  } else {
    out["months"] = std::move(counts);
  }
  return Response::json(200, out);
}

Response calendar(Archive& a, Request& r) {
  if (!query_text(r, "year")) return respond(bad_request("year is required"));
  auto year = query_int(r, "year", 1, 9999, 0);
  if (!year) return respond(year.error());
  auto month = query_int(r, "month", 1, 12, 0);
  if (!month) return respond(month.error());
  const std::optional<int> m = *month ? std::optional<int>(*month) : std::nullopt;
  const auto generation = a.archive.generation();
  const std::string key = "calendar\x1f" + std::to_string(*year) + '\x1f' + std::to_string(*month);
  return a.replies.get(generation, key, [&] { return calendar_reply(a, *year, m); });
}

Response detail(Archive& a, Request& r) {
  auto m = published(a, r);
  if (!m) return respond(m.error());
  json attendees = json::array(), agenda = json::array(), points = json::array();
  for (const auto& at : a.meetings.list_attendees(m->id)) attendees.push_back(to_json(at));
  for (const auto& item : a.meetings.list_agenda(m->id)) agenda.push_back(to_json(item));
  // Index points are kept as the editor set them: a time in the media of the part that
  // was open, which the point does not name.
  if (m->document_id)
    for (const auto& p : MarksStore(a.db).index_points(*m->document_id)) points.push_back(to_json(p));
  return Response::json(
      200, {{"meeting", to_json(*m)}, {"attendees", attendees}, {"agenda", agenda}, {"index_points", points}});
}

Response transcript(Archive& a, Request& r) {
  auto m = published(a, r);
  if (!m) return respond(m.error());
  json lines = json::array();
  for (const auto& l : meeting_lines(a, *m))
    lines.push_back({{"start", l.start}, {"end", l.end}, {"speaker", l.speaker}, {"text", l.text}});
  return Response::json(200, {{"segments", lines}});
}

Response video_parts(Archive& a, Request& r) {
  auto m = published(a, r);
  if (!m) return respond(m.error());
  json parts = json::array();
  for (const auto& p : meeting_parts(a, *m)) {
    if (!p.playable) continue;
    parts.push_back({{"id", p.segment_id},
                     {"video_url", "/api/archive/meetings/" + m->id + "/video/" + p.segment_id},
                     {"segment_index", p.segment_index},
                     {"offset", p.offset},
                     {"duration", p.duration}});
  }
  return Response::json(200, {{"segments", parts}});
}

Response video_file(Archive& a, Request& r) {
  auto m = published(a, r);
  if (!m) return respond(m.error());
  const std::string& wanted = *r.param("segment_id");
  for (const auto& p : meeting_parts(a, *m)) {
    if (p.segment_id != wanted || !p.playable) continue;
    if (const auto path = a.archive.video_path(p.segment_id)) return http::file_response(r, *path, "");
  }
  return respond(not_found("Video not found"));
}

Response captions(Archive& a, Request& r) {
  auto m = published(a, r);
  if (!m) return respond(m.error());
  const std::string& format = *r.param("format");
  if (format != "vtt" && format != "srt") return respond(not_found("Unknown caption format \"" + format + "\""));
  const auto lines = meeting_lines(a, *m);
  Response out;
  out.status = 200;
  out.body = format == "vtt" ? write_vtt(lines) : write_srt(lines);
  out.headers["content-type"] = format == "vtt" ? "text/vtt; charset=utf-8" : "application/x-subrip; charset=utf-8";
  // An attachment, so a link to it saves the file and leaves the page where it is.
  std::string base = letter_slug(m->title, '_', false, 100);
  if (base.empty()) base = "meeting";
  out.headers["content-disposition"] = http::content_disposition(base + "." + format);
  return out;
}

Response find_in_archive(Archive& a, Request& r) {
  SearchFilter f;
  f.published_only = true;
  f.limit = kArchiveHits;
  f.speaker = query_text(r, "speaker");
  f.category = query_text(r, "body_name");
  auto from = query_date(r, "date_from");
  if (!from) return respond(from.error());
  auto to = query_date(r, "date_to");
  if (!to) return respond(to.error());
  f.date_from = *from;
  f.date_to = *to;
  const auto q = r.query.find("q");
  const auto page =
      a.search.search(search::match_expression(search::query_terms(q == r.query.end() ? "" : q->second)), f);
  json results = json::array();
  for (const auto& h : page.hits)
    results.push_back({{"document_id", h.document_id},
                       {"document_name", h.document_name},
                       {"text", h.text},
                       {"speaker", h.speaker},
                       {"start", h.start},
                       {"end", h.end}});
  return Response::json(200, {{"results", results}, {"total", page.total}});
}

}  // namespace

void register_archive_routes(http::Router& router, Services& services) {
  auto a = std::make_shared<Archive>(services.db);
  auto on = [a](Response (*f)(Archive&, Request&)) { return [a, f](Request& r) { return f(*a, r); }; };
  const std::string meetings = "/api/archive/meetings";
  router.add("GET", meetings, on(list_meetings));
  router.add("GET", meetings + "/{meeting_id}", on(detail));
  router.add("GET", meetings + "/{meeting_id}/transcript", on(transcript));
  router.add("GET", meetings + "/{meeting_id}/video/segments", on(video_parts));
  router.add("GET", meetings + "/{meeting_id}/video/{segment_id}", on(video_file));
  router.add("GET", meetings + "/{meeting_id}/captions/{format}", on(captions));
  router.add("GET", "/api/archive/search", on(find_in_archive));
  router.add("GET", "/api/archive/calendar", on(calendar));
  router.add("GET", "/api/archive/bodies", on(bodies));
}

}  // namespace quorvel
