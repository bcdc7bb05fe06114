// Index points and annotations of an editorial document.
#include <memory>

#include "api/marks_json.h"
#include "api/member_routes.h"
#include "api/request_body.h"
#include "api/respond.h"
#include "api/routes.h"
#include "editorial/lifecycle.h"
#include "editorial/marks.h"
#include "store/editorial_store.h"
#include "store/marks_store.h"
#include "store/meeting_store.h"

namespace quorvel {
namespace {

using http::Request;
using http::Response;
using json = nlohmann::json;
using namespace editorial;

// A media time from a body: absent reads as nothing, anything but a number of seconds
// from 0 up is refused.
std::optional<double> timestamp_field(BodyReader& reader, const json& body, bool required) {
  // A missing key and an explicit null are treated alike; only a caller that passes required turns
  // that into an error.
  const auto it = body.find("video_timestamp");
  if (it == body.end() || it->is_null()) {
    if (required) reader.fail("video_timestamp is required");
    return std::nullopt;
  }
  // A number sent as text, such as "12.5", is refused here rather than parsed.
  if (!it->is_number()) {
    reader.fail("video_timestamp must be a number of seconds, 0 or more");
    return std::nullopt;
  }
  // checked_timestamp applies the range rule, and its error detail is reported as it stands.
  auto t = checked_timestamp(it->get<double>());
  if (!t) {
    reader.fail(t.error().detail);
    return std::nullopt;
  }
  return *t;
}

// A text that may be empty.
std::string free_text(BodyReader& reader, const json& body, const char* key) {
  const auto it = body.find(key);
  // Missing and null both give the empty string, so callers that must tell them apart check
  // contains() themselves, as create_annotation does for color.
  if (it == body.end() || it->is_null()) return {};
  if (!it->is_string()) {
    reader.fail(std::string(key) + " must be text");
    return {};
  }
  return it->get<std::string>();
}

// An editor's name, which may be empty (an editor who typed no name).
std::string editor_text(BodyReader& reader, const json& body, const char* key) {
  std::string name = free_text(reader, body, key);
  // On failure the empty string is returned; callers look at reader.ok() before using the name.
  if (auto named = check_editor_name(name); !named) {
    reader.fail(named.error().detail);
    return {};
  }
  return name;
}

// Handles the index-point and annotation routes over one MarksStore built on the shared database;
// document existence is checked through a new EditorialStore on each call.
class MarkHandlers {
 public:
  // db_ is kept alongside marks_ because the bulk route and the existence checks build other
  // stores over the same database.
  explicit MarkHandlers(Database& db) : db_(db), marks_(db) {}

  Response list_points(const Request& r) {
    auto doc = document_of(r);
    if (!doc) return respond(doc.error());
    std::optional<IndexPointCategory> category;
    // An absent or empty category means no filter; any other text must name a known category, or
    // the request gets a 400.
    if (const auto c = query_value(r, "category"); c && !c->empty()) {
      category = from_text<IndexPointCategory>(*c);
      if (!category) return respond(bad_request("Unknown category \"" + *c + "\""));
    }
    return Response::json(200, list_json(marks_.index_points(*doc, category)));
  }

  Response create_point(const Request& r) {
    auto body = json_body(r);
    if (!body) return respond(body.error());
    BodyReader reader(*body);
    // Each field is read even after an earlier one fails, and the reader's state is checked once,
    // below.
    auto document_id = reader.required_text("document_id");
    auto category = reader.choice<IndexPointCategory>("category", from_text<IndexPointCategory>);
    auto label = reader.required_text("label");
    auto time = timestamp_field(reader, *body, true);
    auto created_by = editor_text(reader, *body, "created_by");
    if (!reader.ok()) return respond(reader.error());
    // The document is checked only after the body is valid, so a bad body naming an unknown
    // document gets 400, not 404.
    if (!document_exists(*document_id)) return document_missing();
    IndexPoint p;
    p.document_id = *document_id;
    // A missing category defaults to Topic.
    p.category = category.value_or(IndexPointCategory::Topic);
    p.label = *label;
    // Dereferencing is sound here: timestamp_field was called with required set, so an absent time
    // already failed the reader and returned above.
    p.video_timestamp = *time;
    p.created_by = created_by;
    return Response::json(201, to_json(marks_.add_index_point(p)));
  }

  Response update_point(const Request& r) {
    auto body = json_body(r);
    if (!body) return respond(body.error());
    BodyReader reader(*body);
    IndexPointChanges c;
    c.category = reader.choice<IndexPointCategory>("category", from_text<IndexPointCategory>);
    c.label = reader.nonblank_text("label");
    c.video_timestamp = timestamp_field(reader, *body, false);
    // created_by changes only when the key is present. An update without it keeps the stored
    // editor, while null or "" sets it to the empty name.
    if (body->contains("created_by")) c.created_by = editor_text(reader, *body, "created_by");
    if (!reader.ok()) return respond(reader.error());
    auto p = marks_.update_index_point(*r.param("index_point_id"), c);
    // No result from the store means no point has that id, which is reported as 404.
    return p ? Response::json(200, to_json(*p)) : point_missing();
  }

  Response remove_point(const Request& r) {
    return marks_.remove_index_point(*r.param("index_point_id")) ? Response::no_content() : point_missing();
  }

  Response bulk_points(const Request& r) {
    auto doc = document_of(r);
    if (!doc) return respond(doc.error());
    const auto meeting_id = query_value(r, "meeting_id");
    // meeting_id is read from the query string, not a body, and must name an existing meeting.
    if (!meeting_id || meeting_id->empty()) return respond(bad_request("meeting_id is required"));
    MeetingStore meetings(db_);
    if (!meetings.get_meeting(*meeting_id)) return respond(not_found("Meeting not found"));
    std::vector<AgendaMark> agenda;
    for (const auto& item : meetings.list_agenda(*meeting_id)) {
      // Agenda items without a video time have no place on the timeline and are left out of the
      // list.
      if (!item.video_timestamp) continue;
      agenda.push_back({item.id, item.title, *item.video_timestamp});
    }
    // The generated points are handed to the store with an empty creator name, and the response
    // lists what the store returns.
    return Response::json(200, list_json(marks_.put_agenda_points(*doc, agenda, "")));
  }

  Response list_annotations(const Request& r) {
    auto doc = document_of(r);
    if (!doc) return respond(doc.error());
    AnnotationFilter f;
    if (const auto t = query_value(r, "annotation_type"); t && !t->empty()) {
      f.annotation_type = from_text<AnnotationType>(*t);
      if (!f.annotation_type) return respond(bad_request("Unknown annotation_type \"" + *t + "\""));
    }
    if (const auto v = query_value(r, "resolved"); v && !v->empty()) {
      // Only the exact words true and false are accepted; "1" or "True" get 400, and an empty
      // value means no filter.
      if (*v != "true" && *v != "false") return respond(bad_request("resolved must be true or false"));
      f.resolved = *v == "true";
    }
    return Response::json(200, list_json(marks_.annotations(*doc, f)));
  }

  Response create_annotation(const Request& r) {
    auto body = json_body(r);
    if (!body) return respond(body.error());
    BodyReader reader(*body);
    auto document_id = reader.required_text("document_id");
    auto type = reader.choice<AnnotationType>("annotation_type", from_text<AnnotationType>);
    auto label = reader.required_text("label");
    auto time = timestamp_field(reader, *body, true);
    auto editor = editor_text(reader, *body, "editor_name");
    auto color = free_text(reader, *body, "color");
    if (!reader.ok()) return respond(reader.error());
    Annotation a;
    a.annotation_type = type.value_or(AnnotationType::Bookmark);
    // The type's default colour applies only when the key is absent. An explicit null or "" stays
    // empty and is then checked like any other value.
    if (color.empty() && !body->contains("color")) color = std::string(default_color(a.annotation_type));
    if (!is_marker_color(color))
      return respond(bad_request("color must be \"#\" and six hexadecimal digits, such as #3b82f6"));
    // The colour is checked before the document, so a bad colour gets 400 even for an unknown
    // document.
    if (!document_exists(*document_id)) return document_missing();
    a.document_id = *document_id;
    a.editor_name = editor;
    a.label = *label;
    a.video_timestamp = *time;
    a.color = color;
    return Response::json(201, to_json(marks_.add_annotation(a)));
  }

  Response resolve_annotation(const Request& r) {
    // The store returns the updated annotation, or nothing for an unknown id.
    auto a = marks_.resolve_annotation(*r.param("annotation_id"));
    return a ? Response::json(200, to_json(*a)) : annotation_missing();
  }

  Response remove_annotation(const Request& r) {
    return marks_.remove_annotation(*r.param("annotation_id")) ? Response::no_content() : annotation_missing();
  }

 private:
  static Response document_missing() { return respond(not_found("Document not found")); }
  static Response point_missing() { return respond(not_found("Index point not found")); }
  static Response annotation_missing() { return respond(not_found("Annotation not found")); }

  // Only whether a summary exists matters; its contents are discarded.
  bool document_exists(const std::string& id) { return EditorialStore(db_).document_summary(id).has_value(); }

  // The document named by the query's document_id, which must exist.
  Result<std::string> document_of(const Request& r) {
    // An absent or empty document_id gets 400; one that names no document gets 404.
    const auto id = query_value(r, "document_id");
    if (!id || id->empty()) return bad_request("document_id is required");
    if (!document_exists(*id)) return not_found("Document not found");
    return *id;
  }

  Database& db_;
  MarksStore marks_;
};

}  // namespace

void register_marks_routes(http::Router& router, Services& services) {
  auto on = member_routes(router, std::make_shared<MarkHandlers>(services.db));
  on("GET", "/api/index-points", &MarkHandlers::list_points);
  on("POST", "/api/index-points", &MarkHandlers::create_point);
  // The literal /bulk path takes POST only, while the {index_point_id} routes take PUT and DELETE,
  // so the two never compete for one request.
  on("POST", "/api/index-points/bulk", &MarkHandlers::bulk_points);
  on("PUT", "/api/index-points/{index_point_id}", &MarkHandlers::update_point);
  on("DELETE", "/api/index-points/{index_point_id}", &MarkHandlers::remove_point);
  on("GET", "/api/annotations", &MarkHandlers::list_annotations);
  on("POST", "/api/annotations", &MarkHandlers::create_annotation);
  on("POST", "/api/annotations/{annotation_id}/resolve", &MarkHandlers::resolve_annotation);
  on("DELETE", "/api/annotations/{annotation_id}", &MarkHandlers::remove_annotation);
}

}  // namespace quorvel
