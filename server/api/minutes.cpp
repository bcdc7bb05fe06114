/*
 * Serves the minutes endpoints: listing and creating templates, previewing minutes for a meeting,
 * generating a minutes file and downloading a stored one. One MinutesHandlers object is shared by
 * every route through member_routes. It holds a copy of the meeting context and a MeetingMinutes
 * service built from the context's database, minutes directory and transcripts. Each handler
 * parses the body or query, hands the work to that service or to a MeetingStore, and turns any
 * Error into a response with respond().
 */
#include <memory>

#include "api/meeting_api.h"
#include "api/meeting_json.h"
#include "api/member_routes.h"
#include "api/request_body.h"
#include "api/respond.h"
#include "api/routes.h"
#include "http/range.h"
#include "meetings/minutes.h"
#include "services/meeting_minutes.h"
#include "store/meeting_store.h"

namespace quorvel {
namespace {

using http::Request;
using http::Response;
using namespace meetings;

class MinutesHandlers {
 public:
  explicit MinutesHandlers(const MeetingContext& ctx) : ctx_(ctx), minutes_(ctx.db, ctx.minutes_dir, ctx.transcripts) {}

  Response templates(const Request&) { return Response::json(200, list_json(store().list_templates())); }

  Response create_template(const Request& req) {
    auto body = json_body(req);
    if (!body) return respond(body.error());
    BodyReader r(*body);
    auto name = r.required_text("name");
    auto type = r.choice<TemplateType>("template_type", from_text<TemplateType>);
    // choice() returns nothing without failing when the key is absent or null, so a missing
    // template_type is made an error here; the r.ok() test keeps an earlier error, such as a
    // missing name, as the one reported.
    if (r.ok() && !type) r.fail("template_type must not be empty");
    if (!r.ok()) return respond(r.error());
    return Response::json(201, to_json(store().create_template(*name, *type)));
  }

  Response preview(const Request& req) {
    // With no template_type in the query the preview uses Summary; a value that is present but
    // unknown is refused instead of falling back.
    TemplateType type = TemplateType::Summary;
    if (auto it = req.query.find("template_type"); it != req.query.end()) {
      auto t = from_text<TemplateType>(it->second);
      if (!t) return respond(bad_request("Unknown template_type \"" + it->second + "\""));
      type = *t;
    }
    auto input = minutes_.gather(*req.param("meeting_id"));
    if (!input) return respond(input.error());
    return Response::json(200, to_json(assemble_minutes(*input, type)));
  }

  Response generate(const Request& req) {
    auto body = json_body(req);
    if (!body) return respond(body.error());
    BodyReader r(*body);
    auto template_id = r.text("template_id");
    auto type = r.choice<TemplateType>("template_type", from_text<TemplateType>);
    // format falls back to Docx when absent, while template_id and template_type stay empty and
    // are passed to generate() as nothing.
    auto format = r.choice<MinutesFormat>("format", from_text<MinutesFormat>).value_or(MinutesFormat::Docx);
    if (!r.ok()) return respond(r.error());
    const auto made = minutes_.generate(*req.param("meeting_id"), template_id, type, format);
    if (!made) return respond(made.error());
    // The reply reports made->type from the result, not the requested type, which may have been
    // left out.
    return Response::json(200, {{"filename", made->file.filename},
                                {"format", std::string(to_text(format))},
                                {"template_type", std::string(to_text(made->type))}});
  }

  Response download(const Request& req) {
    // The meeting is looked up first, so a bad id answers "Meeting not found" before the file
    // lookup, which is scoped to that meeting's id.
    auto meeting = store().get_meeting(*req.param("meeting_id"));
    if (!meeting) return respond(not_found("Meeting not found"));
    auto file = store().find_minutes_file(meeting->id, *req.param("filename"));
    if (!file) return respond(not_found("File not found"));
    // Only names the server stored are joined into the path.
    return http::file_response(req, minutes_.file_path(meeting->id, *file), file->filename);
  }

 private:
  MeetingStore store() const { return MeetingStore(ctx_.db); }

  MeetingContext ctx_;
  MeetingMinutes minutes_;
};

}  // namespace

void register_minutes_routes(http::Router& router, Services& s) {
  // Each route lambda keeps a shared_ptr to this one handler object, so it lives as long as any
  // registered route holding it.
  auto on = member_routes(router, std::make_shared<MinutesHandlers>(meeting_context(s)));
  on("GET", "/api/minutes/templates", &MinutesHandlers::templates);
  on("POST", "/api/minutes/templates", &MinutesHandlers::create_template);
  on("GET", "/api/meetings/{meeting_id}/minutes/preview", &MinutesHandlers::preview);
  on("POST", "/api/meetings/{meeting_id}/minutes/generate", &MinutesHandlers::generate);
  on("GET", "/api/meetings/{meeting_id}/minutes/download/{filename}", &MinutesHandlers::download);
}

}  // namespace quorvel
