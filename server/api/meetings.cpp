/*
 * Implements the meeting routes: meetings themselves, their attendees and roll call, agenda items,
 * motions, and the votes on them. One MeetingHandlers serves every route, holding a MeetingContext
 * copied at registration and building a MeetingStore over its database for each call. Bodies and
 * query strings are read through BodyReader with a per-field text limit, and a handler checks the
 * reader's ok() once, after reading all its fields. Child routes first confirm the meeting exists,
 * then pass both the meeting id and the child id to the store.
 */
#include <filesystem>
#include <iostream>
#include <set>

#include "api/meeting_api.h"
#include "api/meeting_json.h"
#include "api/member_routes.h"
#include "api/request_body.h"
#include "api/respond.h"
#include "api/routes.h"
#include "core/clock.h"
#include "core/media_time.h"
#include "store/editorial_store.h"
#include "store/meeting_store.h"

namespace quorvel {
namespace {

using http::Request;
using http::Response;
using nlohmann::json;
using namespace meetings;

Response meeting_not_found() { return respond(not_found("Meeting not found")); }

// One-line texts (titles, names, places) and the longer ones (an item's description, a
// motion's wording): room for any real meeting, and a bound on what one request stores.
constexpr std::size_t kLineChars = 500;
constexpr std::size_t kParagraphChars = 20000;
// An agenda position; the page sends the number of items already listed.
constexpr long long kLastSortOrder = 1'000'000;

// An attendee named twice in one list is refused: which of the two entries should count
// would be a guess.
void once_each(BodyReader& r, std::set<std::string>& seen, const std::optional<std::string>& attendee) {
  // insert's second member is false when the id was already in the set. A missing id, already
  // failed by required_text, is skipped.
  if (attendee && !seen.insert(*attendee).second) r.fail("Attendee " + *attendee + " is listed more than once");
}

// Each handler below a meeting first looks the meeting up; a child record is then only
// found together with that meeting's id.
class MeetingHandlers {
 public:
  // ctx_ is a copy, so the handler keeps its own minutes path and transcript source, while the
  // database stays shared by reference.
  explicit MeetingHandlers(const MeetingContext& ctx) : ctx_(ctx) {}

  Response list(const Request& req) {
    MeetingFilter f;
    // The query string becomes a json object so that filters go through the same BodyReader checks
    // as bodies; every value in it is text.
    const json query = query_json(req);
    BodyReader r(query);
    f.status = r.choice<MeetingStatus>("status", from_text<MeetingStatus>);
    f.meeting_type = r.choice<MeetingType>("meeting_type", from_text<MeetingType>);
    f.body_name = r.text("body_name");
    if (!r.ok()) return respond(r.error());
    return Response::json(200, list_json(store().list_meetings(f)));
  }

  Response create(const Request& req) {
    auto body = json_body(req);
    if (!body) return respond(body.error());
    // kLineChars is the reader's limit for text fields that are not given their own, such as the
    // description, which gets kParagraphChars.
    BodyReader r(*body, kLineChars);
    NewMeeting m;
    auto title = r.required_text("title");
    // meeting_type defaults to Regular when absent.
    m.meeting_type = r.choice<MeetingType>("meeting_type", from_text<MeetingType>).value_or(MeetingType::Regular);
    m.body_name = r.text("body_name");
    m.location = r.text("location");
    auto start = r.nullable_date("scheduled_start");
    m.document_id = r.text("document_id");
    // The document lookup runs only once the body is otherwise valid, so a malformed body never
    // triggers a database read.
    if (r.ok() && m.document_id) check_document(r, *m.document_id);
    if (!r.ok()) return respond(r.error());
    m.title = *title;
    if (start) m.scheduled_start = *start;
    auto created = store().create_meeting(m);
    std::cerr << "meeting " << created.id << ": created\n";
    return Response::json(201, to_json(created));
  }

  Response get(const Request& req) {
    auto m = store().get_meeting(meeting_id(req));
    return m ? Response::json(200, to_json(*m)) : meeting_not_found();
  }

  Response update(const Request& req) {
    auto body = json_body(req);
    if (!body) return respond(body.error());
    BodyReader r(*body, kLineChars);
    // A key this does not read would be dropped without a word; the client meant something by it.
    r.only_keys({"title", "meeting_type", "status", "is_public", "body_name", "location", "scheduled_start",
                 "document_id"});
    MeetingChanges c;
    c.title = r.nonblank_text("title");
    c.meeting_type = r.choice<MeetingType>("meeting_type", from_text<MeetingType>);
    c.status = r.choice<MeetingStatus>("status", from_text<MeetingStatus>);
    c.is_public = r.boolean("is_public");
    c.body_name = r.nullable_text("body_name");
    c.location = r.nullable_text("location");
    c.scheduled_start = r.nullable_date("scheduled_start");
    c.document_id = r.nullable_text("document_id");
    // The document is looked up only for a non-null id; an explicit null is passed on to the store
    // without a lookup.
    if (r.ok() && c.document_id && *c.document_id) check_document(r, **c.document_id);
    if (!r.ok()) return respond(r.error());
    // Fields whose keys were absent stay empty in c, and the store is given only what was sent.
    auto m = store().update_meeting(meeting_id(req), c);
    return m ? Response::json(200, to_json(*m)) : meeting_not_found();
  }

  Response remove(const Request& req) {
    auto meeting = store().get_meeting(meeting_id(req));
    if (!meeting) return meeting_not_found();
    const std::string id = meeting->id;
    // remove_meeting returns the minutes files the deleted rows listed; no result is answered with
    // 404.
    auto files = store().remove_meeting(id);
    if (!files) return meeting_not_found();
    // The rows are gone; the files follow, in the folder named by the stored id.
    std::error_code ec;
    // The error_code overload keeps a filesystem failure from throwing. It is only logged, and the
    // 204 still goes out because the rows are already deleted.
    std::filesystem::remove_all(ctx_.minutes_dir / id, ec);
    if (ec) std::cerr << "meeting " << id << ": minutes files not removed: " << ec.message() << '\n';
    std::cerr << "meeting " << id << ": deleted with " << files->size() << " minutes file(s)\n";
    return Response::no_content();
  }

  Response publish(const Request& req) {
    // The current time is taken here and handed to the store as the publication time.
    auto m = store().publish(meeting_id(req), now_iso());
    return m ? Response::json(200, to_json(*m)) : meeting_not_found();
  }

  Response unpublish(const Request& req) {
    auto m = store().unpublish(meeting_id(req));
    return m ? Response::json(200, to_json(*m)) : meeting_not_found();
  }

  Response attendees(const Request& req) {
    if (!exists(req)) return meeting_not_found();
    return Response::json(200, list_json(store().list_attendees(meeting_id(req))));
  }

  Response add_attendee(const Request& req) {
    // The meeting is checked before the body is parsed, so an unknown meeting gets 404 even when
    // the body is malformed; the other child routes follow the same order.
    if (!exists(req)) return meeting_not_found();
    auto body = json_body(req);
    if (!body) return respond(body.error());
    BodyReader r(*body, kLineChars);
    auto name = r.required_text("name");
    auto title = r.text("title");
    // role defaults to Member when absent.
    auto role = r.choice<AttendeeRole>("role", from_text<AttendeeRole>).value_or(AttendeeRole::Member);
    if (!r.ok()) return respond(r.error());
    return Response::json(201, to_json(store().add_attendee(meeting_id(req), *name, title, role)));
  }

  Response update_attendee(const Request& req) {
    if (!exists(req)) return meeting_not_found();
    auto body = json_body(req);
    if (!body) return respond(body.error());
    BodyReader r(*body, kLineChars);
    AttendeeChanges c;
    c.name = r.nonblank_text("name");
    c.title = r.nullable_text("title");
    c.role = r.choice<AttendeeRole>("role", from_text<AttendeeRole>);
    // attendance is read only when its key is present; null and "unknown" both come back from
    // attendance() as no state.
    if (body->contains("attendance")) c.attendance = attendance(r, (*body)["attendance"]);
    if (!r.ok()) return respond(r.error());
    auto a = store().update_attendee(meeting_id(req), *req.param("attendee_id"), c);
    return a ? Response::json(200, to_json(*a)) : respond(not_found("Attendee not found"));
  }

  Response remove_attendee(const Request& req) {
    if (!exists(req)) return meeting_not_found();
    if (!store().remove_attendee(meeting_id(req), *req.param("attendee_id")))
      return respond(not_found("Attendee not found"));
    return Response::no_content();
  }

  Response roll_call(const Request& req) {
    if (!exists(req)) return meeting_not_found();
    auto body = json_body(req);
    if (!body) return respond(body.error());
    const auto list = body->find("attendees");
    // The roll call takes an object holding an attendees list, unlike record_votes, which takes a
    // bare list.
    if (list == body->end() || !list->is_array()) return respond(bad_request("attendees must be a list"));
    std::vector<Attendance> entries;
    std::set<std::string> seen;
    for (const auto& e : *list) {
      // The first bad entry ends the request, and nothing is recorded, because record_roll_call
      // runs only after the whole list has been read.
      if (!e.is_object()) return respond(bad_request("Each roll-call entry must be an object"));
      BodyReader r(e, kLineChars);
      auto id = r.required_text("attendee_id");
      once_each(r, seen, id);
      Attendance a;
      if (e.contains("attendance"))
        a.attendance = attendance(r, e["attendance"]);
      else
        r.fail("attendance is missing for attendee " + id.value_or(""));
      if (!r.ok()) return respond(r.error());
      a.attendee_id = *id;
      entries.push_back(std::move(a));
    }
    // record_roll_call can itself refuse the list; respond sends either its error or its success,
    // and only success is logged.
    auto done = store().record_roll_call(meeting_id(req), entries);
    if (done) std::cerr << "meeting " << meeting_id(req) << ": roll call of " << entries.size() << " recorded\n";
    return respond(done);
  }

  Response agenda(const Request& req) {
    if (!exists(req)) return meeting_not_found();
    return Response::json(200, list_json(store().list_agenda(meeting_id(req))));
  }

  Response create_item(const Request& req) {
    if (!exists(req)) return meeting_not_found();
    auto body = json_body(req);
    if (!body) return respond(body.error());
    BodyReader r(*body, kLineChars);
    NewAgendaItem item;
    auto title = r.required_text("title");
    item.item_type =
        r.choice<AgendaItemType>("item_type", from_text<AgendaItemType>).value_or(AgendaItemType::Discussion);
    // sort_order must lie between 0 and kLastSortOrder, so a value such as 2000000 is refused.
    item.sort_order = r.integer("sort_order", 0, kLastSortOrder);
    item.item_number = item_number(r, *body);
    item.description = r.text("description", kParagraphChars);
    // The upper bound comes from latest_item_time, which reads the linked recording's length, so
    // that lookup runs on every create even when no time is sent.
    auto ts = r.nullable_number("video_timestamp", latest_item_time(req));
    if (!r.ok()) return respond(r.error());
    item.title = *title;
    if (ts) item.video_timestamp = *ts;
    return Response::json(201, to_json(store().create_agenda_item(meeting_id(req), item)));
  }

  Response update_item(const Request& req) {
    if (!exists(req)) return meeting_not_found();
    auto body = json_body(req);
    if (!body) return respond(body.error());
    BodyReader r(*body, kLineChars);
    AgendaChanges c;
    c.title = r.nonblank_text("title");
    c.item_type = r.choice<AgendaItemType>("item_type", from_text<AgendaItemType>);
    c.sort_order = r.integer("sort_order", 0, kLastSortOrder);
    // Read only when present. null and 0 both come back from item_number as no number, while an
    // absent key leaves c.item_number empty.
    if (body->contains("item_number")) c.item_number = item_number(r, *body);
    c.description = r.nullable_text("description", kParagraphChars);
    c.video_timestamp = r.nullable_number("video_timestamp", latest_item_time(req));
    if (!r.ok()) return respond(r.error());
    auto i = store().update_agenda_item(meeting_id(req), *req.param("agenda_item_id"), c);
    return i ? Response::json(200, to_json(*i)) : respond(not_found("Agenda item not found"));
  }

  Response remove_item(const Request& req) {
    if (!exists(req)) return meeting_not_found();
    if (!store().remove_agenda_item(meeting_id(req), *req.param("agenda_item_id")))
      return respond(not_found("Agenda item not found"));
    return Response::no_content();
  }

  Response motions(const Request& req) {
    if (!exists(req)) return meeting_not_found();
    return Response::json(200, list_json(store().list_motions(meeting_id(req))));
  }

  Response create_motion(const Request& req) {
    if (!exists(req)) return meeting_not_found();
    auto body = json_body(req);
    if (!body) return respond(body.error());
    BodyReader r(*body, kLineChars);
    NewMotion m;
    auto text = r.required_text("motion_text", kParagraphChars);
    m.agenda_item_id = r.text("agenda_item_id");
    m.moved_by = r.text("moved_by");
    m.seconded_by = r.text("seconded_by");
    if (!r.ok()) return respond(r.error());
    m.motion_text = *text;
    // An agenda link must name an item of this same meeting; the check runs after the body is read
    // and before the motion is stored.
    if (m.agenda_item_id && !store().has_agenda_item(meeting_id(req), *m.agenda_item_id))
      return respond(bad_request("Agenda item " + *m.agenda_item_id + " is not on this meeting's agenda"));
    return Response::json(201, to_json(store().create_motion(meeting_id(req), m)));
  }

  Response update_motion(const Request& req) {
    if (!exists(req)) return meeting_not_found();
    auto body = json_body(req);
    if (!body) return respond(body.error());
    BodyReader r(*body, kLineChars);
    MotionChanges c;
    c.motion_text = r.nonblank_text("motion_text", kParagraphChars);
    c.agenda_item_id = r.nullable_text("agenda_item_id");
    c.moved_by = r.nullable_text("moved_by");
    c.seconded_by = r.nullable_text("seconded_by");
    if (!r.ok()) return respond(r.error());
    // Checked only for a non-null id; a null is passed on to the store without a lookup.
    if (c.agenda_item_id && *c.agenda_item_id && !store().has_agenda_item(meeting_id(req), **c.agenda_item_id))
      return respond(bad_request("Agenda item " + **c.agenda_item_id + " is not on this meeting's agenda"));
    auto m = store().update_motion(meeting_id(req), *req.param("motion_id"), c);
    return m ? Response::json(200, to_json(*m)) : respond(not_found("Motion not found"));
  }

  Response votes(const Request& req) {
    if (!exists(req)) return meeting_not_found();
    const auto& motion = *req.param("motion_id");
    // The motion is looked up under this meeting, so a motion id from another meeting gets 404
    // here.
    if (!store().get_motion(meeting_id(req), motion)) return respond(not_found("Motion not found"));
    return Response::json(200, list_json(store().list_votes(motion)));
  }

  Response record_votes(const Request& req) {
    if (!exists(req)) return meeting_not_found();
    const auto& motion = *req.param("motion_id");
    if (!store().get_motion(meeting_id(req), motion)) return respond(not_found("Motion not found"));
    // Votes arrive as a bare JSON list, not an object.
    auto list = json_list_body(req, "The body must be a list of votes");
    if (!list) return respond(list.error());
    std::vector<Vote> votes;
    std::set<std::string> seen;
    for (const auto& e : *list) {
      if (!e.is_object()) return respond(bad_request("Each vote must be an object"));
      BodyReader r(e, kLineChars);
      auto id = r.required_text("attendee_id");
      once_each(r, seen, id);
      auto value = r.choice<VoteValue>("vote", from_text<VoteValue>);
      // The ok() guard ensures *id exists before it is used in the message; a missing vote is then
      // reported with the attendee's id.
      if (r.ok() && !value) r.fail("vote is missing for attendee " + *id);
      if (!r.ok()) return respond(r.error());
      votes.push_back({*id, *value});
    }
    // record_votes can refuse the whole list, and then nothing is logged or returned but its
    // error.
    if (auto done = store().record_votes(meeting_id(req), motion, votes); !done) return respond(done.error());
    // The motion is read again after storing, so the log and the response show its status as it
    // stands after the votes.
    auto updated = store().get_motion(meeting_id(req), motion);
    std::cerr << "motion " << motion << ": " << votes.size() << " vote(s) recorded, " << to_text(updated->status)
              << '\n';
    return Response::json(200, to_json(*updated));
  }

 private:
  // A MeetingStore is built on each call over the shared database.
  MeetingStore store() const { return MeetingStore(ctx_.db); }
  // Dereferenced without a check: every route registered below has {meeting_id} in its path.
  static const std::string& meeting_id(const Request& req) { return *req.param("meeting_id"); }
  bool exists(const Request& req) { return store().get_meeting(meeting_id(req)).has_value(); }

  // A meeting links an editorial document (its recording), not a segment or anything else.
  void check_document(BodyReader& r, const std::string& id) {
    if (!EditorialStore(ctx_.db).document(id)) r.fail("document_id \"" + id + "\" is not an editorial document");
  }

  // Where an agenda item may begin: within the linked recording once its length is known.
  double latest_item_time(const Request& req) { return latest_media_time(store().recording_length(meeting_id(req))); }

  static json query_json(const Request& req) {
    json q = json::object();
    for (const auto& [k, v] : req.query) q[k] = v;
    return q;
  }

  // A state, or "unknown" / null for an attendance not taken.
  static std::optional<AttendanceState> attendance(BodyReader& r, const json& v) {
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) {
      r.fail("attendance must be text");
      return std::nullopt;
    }
    const auto s = v.get<std::string>();
    // "unknown" is caught before the enum parse, so it never reaches from_text.
    if (s == "unknown") return std::nullopt;
    auto state = from_text<AttendanceState>(s);
    if (!state) r.fail("Unknown attendance \"" + s + "\"");
    return state;
  }

  // The number shown before the title may come as text or as a number.
  static std::optional<std::string> item_number(BodyReader& r, const json& body) {
    auto it = body.find("item_number");
    if (it == body.end() || it->is_null()) return std::nullopt;
    // An integer is kept as its decimal text, so 7 becomes "7", while 0 counts as no number. Any
    // other type, a float included, goes to r.text, which accepts or fails it.
    if (it->is_number_integer()) return it->get<long long>() == 0 ? std::nullopt : std::optional(it->dump());
    return r.text("item_number");
  }

  MeetingContext ctx_;
};

}  // namespace

void register_meeting_routes(http::Router& router, Services& s) {
  // The MeetingContext is taken from Services once, here, and copied into the single shared
  // handler.
  auto on = member_routes(router, std::make_shared<MeetingHandlers>(meeting_context(s)));
  on("GET", "/api/meetings", &MeetingHandlers::list);
  on("POST", "/api/meetings", &MeetingHandlers::create);
  on("GET", "/api/meetings/{meeting_id}", &MeetingHandlers::get);
  on("PUT", "/api/meetings/{meeting_id}", &MeetingHandlers::update);
  on("DELETE", "/api/meetings/{meeting_id}", &MeetingHandlers::remove);
  on("POST", "/api/meetings/{meeting_id}/publish", &MeetingHandlers::publish);
  on("POST", "/api/meetings/{meeting_id}/unpublish", &MeetingHandlers::unpublish);
  on("GET", "/api/meetings/{meeting_id}/attendees", &MeetingHandlers::attendees);
  on("POST", "/api/meetings/{meeting_id}/attendees", &MeetingHandlers::add_attendee);
  on("PUT", "/api/meetings/{meeting_id}/attendees/{attendee_id}", &MeetingHandlers::update_attendee);
  on("DELETE", "/api/meetings/{meeting_id}/attendees/{attendee_id}", &MeetingHandlers::remove_attendee);
  on("POST", "/api/meetings/{meeting_id}/roll-call", &MeetingHandlers::roll_call);
  on("GET", "/api/meetings/{meeting_id}/agenda", &MeetingHandlers::agenda);
  on("POST", "/api/meetings/{meeting_id}/agenda", &MeetingHandlers::create_item);
  on("PUT", "/api/meetings/{meeting_id}/agenda/{agenda_item_id}", &MeetingHandlers::update_item);
  on("DELETE", "/api/meetings/{meeting_id}/agenda/{agenda_item_id}", &MeetingHandlers::remove_item);
  on("GET", "/api/meetings/{meeting_id}/motions", &MeetingHandlers::motions);
  on("POST", "/api/meetings/{meeting_id}/motions", &MeetingHandlers::create_motion);
  on("PUT", "/api/meetings/{meeting_id}/motions/{motion_id}", &MeetingHandlers::update_motion);
  on("GET", "/api/meetings/{meeting_id}/motions/{motion_id}/votes", &MeetingHandlers::votes);
  on("POST", "/api/meetings/{meeting_id}/motions/{motion_id}/votes/bulk", &MeetingHandlers::record_votes);
}

}  // namespace quorvel
