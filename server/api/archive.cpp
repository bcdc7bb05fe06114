/*
 * Serves the public archive's GET routes: meeting lists, calendar counts, body names, a published
 * meeting's detail, transcript, video parts and files, caption downloads, and search over
 * published lines. A single ArchiveHandlers object, shared by every route registered at the end,
 * holds the stores and one ReplyCache. The meeting list and the calendar go through that cache,
 * keyed by the archive's generation read before rendering; the other handlers query the stores on
 * every request. Each per-meeting handler first resolves the path's meeting_id through
 * published(), so an unknown meeting and an unpublished one fail in the same way.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "api/archive_json.h"
#include "api/marks_json.h"
#include "api/meeting_json.h"
#include "api/member_routes.h"
#include "api/request_body.h"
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

// Cap on the hits one archive search returns; the reply's total can still be larger.
constexpr int kArchiveHits = 100;

// The replies of the lists, rendered once per state of the meetings: every visitor asks
// for the same months while the meetings change a few times a day.
class ReplyCache {
 public:
  // Returns the cached reply for key when the caller's generation matches the held one. A
  // different generation empties the map and becomes the held one, so replies from two states
  // never mix.
  template <class Render>
  Response get(std::int64_t generation, const std::string& key, Render render) {
    {
      std::lock_guard g(mutex_);
      // Any generation other than the held one, older or newer, clears every reply and replaces
      // generation_.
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
    // Stored only if no other request moved the generation while this one rendered, and only on
    // success, so errors are rendered afresh each time.
    if (generation == generation_ && out.status == 200) {
      // When 256 replies are held, the whole map is dropped rather than one entry evicted; the new
      // reply then starts a fresh map.
      if (replies_.size() >= kMostReplies) replies_.clear();
      replies_.emplace(key, out);
    }
    return out;
  }

 private:
  // Bound on distinct keys held for one generation.
  static constexpr std::size_t kMostReplies = 256;
  std::mutex mutex_;
  // Starts at -1, so the first call's generation always counts as a change.
  std::int64_t generation_ = -1;
  std::map<std::string, Response> replies_;
};

// Gives an absent value "" and a present one "=" plus its text, so a missing filter and an empty
// one make different cache keys.
std::string key_part(const std::optional<std::string>& v) { return v ? "=" + *v : std::string(); }

// One answer for a meeting that is unknown and for one that is not published, so the
// archive tells nothing about meetings it does not show.
Error meeting_missing() { return not_found("Meeting not found"); }

class ArchiveHandlers {
 public:
  // The stores are built over the same database the handler keeps for MarksStore and
  // EditorialStore, which are made per call.
  explicit ArchiveHandlers(Database& db) : db_(db), archive_(db), meetings_(db), search_(db) {}

  Response list_meetings(const Request& r) {
    ArchiveFilter f;
    // A zero year or month leaves that filter unset and also appears as 0 in the cache key.
    auto year = query_int(r, "year", 1, 9999, 0);
    if (!year) return respond(year.error());
    auto month = query_int(r, "month", 1, 12, 0);
    if (!month) return respond(month.error());
    if (*year) f.year = *year;
    if (*month) f.month = *month;
    f.body_name = query_text(r, "body_name");
    if (auto type = query_text(r, "meeting_type")) {
      // The type is checked against the known meeting types but kept in the filter as the text
      // that was sent.
      if (!from_text<meetings::MeetingType>(*type))
        return respond(bad_request("Unknown meeting_type \"" + *type + "\""));
      f.meeting_type = *type;
    }
    // Read first: the reply then shows that state or a later one.
    const auto generation = archive_.generation();
    // Parts are joined by the 0x1F separator byte. For year=2024, no month, body_name=Council and
    // no type, the key is meetings, 2024, 0, =Council and an empty last part.
    const std::string key = "meetings\x1f" + std::to_string(*year) + '\x1f' + std::to_string(*month) + '\x1f' +
                            key_part(f.body_name) + '\x1f' + key_part(f.meeting_type);
    // The lambda captures f by reference; it runs within get() only when nothing is cached for
    // this generation and key.
    return replies_.get(generation, key, [&] {
      json out = list_json(archive_.published_meetings(f));
      // The size is taken before the array is moved into the reply.
      const auto total = out.size();
      return Response::json(200, {{"meetings", std::move(out)}, {"total", total}});
    });
  }

  Response bodies(const Request&) { return Response::json(200, {{"bodies", archive_.bodies()}}); }

  Response calendar(const Request& r) {
    // Presence is checked separately because query_int would otherwise take a missing year as 0.
    if (!query_text(r, "year")) return respond(bad_request("year is required"));
    auto year = query_int(r, "year", 1, 9999, 0);
    if (!year) return respond(year.error());
    auto month = query_int(r, "month", 1, 12, 0);
    if (!month) return respond(month.error());
    // Month 0 becomes nullopt, which makes calendar_reply count per month instead of per day.
    const std::optional<int> m = *month ? std::optional<int>(*month) : std::nullopt;
    const auto generation = archive_.generation();
    const std::string key = "calendar\x1f" + std::to_string(*year) + '\x1f' + std::to_string(*month);
    return replies_.get(generation, key, [&] { return calendar_reply(*year, m); });
  }

  Response detail(const Request& r) {
    auto m = published(r);
    if (!m) return respond(m.error());
    // Index points are kept as the editor set them: a time in the media of the part that
    // was open, which the point does not name.
    json points = m->document_id ? list_json(MarksStore(db_).index_points(*m->document_id)) : json::array();
    return Response::json(200, {{"meeting", to_json(*m)},
                                {"attendees", list_json(meetings_.list_attendees(m->id))},
                                {"agenda", list_json(meetings_.list_agenda(m->id))},
                                {"index_points", std::move(points)}});
  }

  Response transcript(const Request& r) {
    auto m = published(r);
    if (!m) return respond(m.error());
    return Response::json(200, {{"segments", list_json(meeting_lines(*m))}});
  }

  Response video_parts(const Request& r) {
    auto m = published(r);
    if (!m) return respond(m.error());
    json parts = json::array();
    // Parts that are not playable are left out, so segment_index values in the reply can have
    // gaps.
    for (const auto& p : meeting_parts(*m))
      if (p.playable) parts.push_back(to_json(p, m->id));
    return Response::json(200, {{"segments", parts}});
  }

  Response video_file(const Request& r) {
    auto m = published(r);
    if (!m) return respond(m.error());
    const std::string& wanted = *r.param("segment_id");
    // A part whose id matches but that has no video path lets the loop go on, and ends in the same
    // not-found reply.
    for (const auto& p : meeting_parts(*m)) {
      if (p.segment_id != wanted || !p.playable) continue;
      if (const auto path = archive_.video_path(p.segment_id)) return http::file_response(r, *path, "");
    }
    return respond(not_found("Video not found"));
  }

  Response captions(const Request& r) {
    auto m = published(r);
    if (!m) return respond(m.error());
    const std::string& format = *r.param("format");
    // A format other than vtt or srt is answered as a missing resource, not as a bad request.
    if (format != "vtt" && format != "srt") return respond(not_found("Unknown caption format \"" + format + "\""));
    const auto lines = meeting_lines(*m);
    Response out;
    out.status = 200;
    out.body = format == "vtt" ? write_vtt(lines) : write_srt(lines);
    out.headers["content-type"] = format == "vtt" ? "text/vtt; charset=utf-8" : "application/x-subrip; charset=utf-8";
    // An attachment, so a link to it saves the file and leaves the page where it is.
    std::string base = letter_slug(m->title, '_', false, 100);
    // The slug can come out empty, for a title with no letters for example; "meeting" then names
    // the file.
    if (base.empty()) base = "meeting";
    out.headers["content-disposition"] = http::content_disposition(base + "." + format);
    return out;
  }

  Response find(const Request& r) {
    SearchFilter f;
    f.published_only = true;
    f.limit = kArchiveHits;
    f.speaker = query_text(r, "speaker");
    // The archive's body_name parameter filters on the search's category.
    f.category = query_text(r, "body_name");
    auto from = query_date(r, "date_from");
    if (!from) return respond(from.error());
    auto to = query_date(r, "date_to");
    if (!to) return respond(to.error());
    f.date_from = *from;
    f.date_to = *to;
    // A missing q becomes an empty query string, which is still passed through query_terms.
    const auto q = query_value(r, "q").value_or(std::string());
    const auto page = search_.search(search::match_expression(search::query_terms(q)), f);
    json results = json::array();
    for (const auto& h : page.hits) results.push_back(archive_hit_json(h));
    return Response::json(200, {{"results", results}, {"total", page.total}});
  }

 private:
  // Builds one entry per unit from archive_.calendar; the unit is named "day" when a month is
  // given and "month" otherwise. total is the sum of the counts, so for entries of 3 and 5 it is
  // 8.
  Response calendar_reply(int year, std::optional<int> m) {
    json counts = json::array();
    int total = 0;
    for (const auto& [unit, n] : archive_.calendar(year, m)) {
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

  Result<meetings::Meeting> published(const Request& r) {
    // The path parameter is looked up among published meetings only; an id that is not there ends
    // the call before the meeting is read.
    const auto id = archive_.published_meeting_id(*r.param("meeting_id"));
    if (!id) return meeting_missing();
    auto m = meetings_.get_meeting(*id);
    // The same reply as for an unpublished meeting, so a meeting deleted after the lookup gives
    // nothing else away.
    if (!m) return meeting_missing();
    return std::move(*m);
  }

  // The meeting's lines in the time of the whole recording, in time order.
  std::vector<TranscriptLine> meeting_lines(const meetings::Meeting& m) {
    // No document means no transcript yet, which the callers serve as an empty list.
    if (!m.document_id) return {};
    auto lines = EditorialStore(db_).transcript_lines(*m.document_id).value_or(std::vector<TranscriptLine>{});
    // A stable sort, so lines with the same start keep the order the store returned them in.
    std::stable_sort(lines.begin(), lines.end(), [](const auto& x, const auto& y) { return x.start < y.start; });
    return lines;
  }

  std::vector<DocumentPart> meeting_parts(const meetings::Meeting& m) {
    // Without a document the meeting has no parts, so video_parts lists none and video_file finds
    // none.
    if (!m.document_id) return {};
    return archive_.document_parts(*m.document_id);
  }

  Database& db_;
  ArchiveStore archive_;
  MeetingStore meetings_;
  SearchStore search_;
  ReplyCache replies_;
};

}  // namespace

void register_archive_routes(http::Router& router, Services& services) {
  // All routes share one handler object, so the ReplyCache outlives requests and is used from
  // several threads at once, which is why it locks.
  auto on = member_routes(router, std::make_shared<ArchiveHandlers>(services.db));
  const std::string meetings = "/api/archive/meetings";
  on("GET", meetings, &ArchiveHandlers::list_meetings);
  on("GET", meetings + "/{meeting_id}", &ArchiveHandlers::detail);
  on("GET", meetings + "/{meeting_id}/transcript", &ArchiveHandlers::transcript);
  on("GET", meetings + "/{meeting_id}/video/segments", &ArchiveHandlers::video_parts);
  on("GET", meetings + "/{meeting_id}/video/{segment_id}", &ArchiveHandlers::video_file);
  on("GET", meetings + "/{meeting_id}/captions/{format}", &ArchiveHandlers::captions);
  on("GET", "/api/archive/search", &ArchiveHandlers::find);
  on("GET", "/api/archive/calendar", &ArchiveHandlers::calendar);
  on("GET", "/api/archive/bodies", &ArchiveHandlers::bodies);
}

}  // namespace quorvel
