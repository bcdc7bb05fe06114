#include <cctype>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "api/meeting_api.h"
#include "api/meeting_json.h"
#include "api/member_routes.h"
#include "api/request_body.h"
#include "api/respond.h"
#include "api/routes.h"
#include "core/clock.h"
#include "core/file_name_text.h"
#include "core/log_text.h"
#include "core/out_of_space.h"
#include "documents/writers.h"
#include "http/range.h"
#include "meetings/minutes.h"
#include "store/meeting_store.h"

namespace quorvel {
namespace {

using http::Request;
using http::Response;
using nlohmann::json;
using namespace meetings;

// "minutes-city-council-20240305-190000-3fa9c2.pdf": letters of any script, digits and
// hyphens, so the name needs no escaping in a URL beyond what a browser does by itself.
std::string download_name(const Meeting& m, MinutesFormat format) {
  std::string slug = letter_slug(m.title, '-', true, 48);
  if (slug.empty()) slug = "meeting";
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  return "minutes-" + slug + "-" + stamp + "-" + new_id().substr(0, 6) + "." + std::string(to_text(format));
}

class MinutesHandlers {
 public:
  explicit MinutesHandlers(const MeetingContext& ctx) : ctx_(ctx) {}

  Response templates(const Request&) {
    json out = json::array();
    for (const auto& t : store().list_templates()) out.push_back(to_json(t));
    return Response::json(200, out);
  }

  Response create_template(const Request& req) {
    auto body = json_body(req);
    if (!body) return respond(body.error());
    BodyReader r(*body);
    auto name = r.required_text("name");
    auto type = r.choice<TemplateType>("template_type", from_text<TemplateType>);
    if (r.ok() && !type) r.fail("template_type must not be empty");
    if (!r.ok()) return respond(r.error());
    return Response::json(201, to_json(store().create_template(*name, *type)));
  }

  Response preview(const Request& req) {
    TemplateType type = TemplateType::Summary;
    if (auto it = req.query.find("template_type"); it != req.query.end()) {
      auto t = from_text<TemplateType>(it->second);
      if (!t) return respond(bad_request("Unknown template_type \"" + it->second + "\""));
      type = *t;
    }
    auto input = gather(*req.param("meeting_id"));
    if (!input) return respond(input.error());
    return Response::json(200, to_json(assemble_minutes(*input, type)));
  }

  Response generate(const Request& req) {
    auto body = json_body(req);
    if (!body) return respond(body.error());
    BodyReader r(*body);
    auto template_id = r.text("template_id");
    auto type = r.choice<TemplateType>("template_type", from_text<TemplateType>);
    auto format = r.choice<MinutesFormat>("format", from_text<MinutesFormat>).value_or(MinutesFormat::Docx);
    if (!r.ok()) return respond(r.error());
    auto input = gather(*req.param("meeting_id"));
    if (!input) return respond(input.error());
    if (template_id) {
      auto t = store().get_template(*template_id);
      if (!t) return respond(not_found("Minutes template not found"));
      if (!type) type = t->template_type;
    }
    const auto minutes = assemble_minutes(*input, type.value_or(TemplateType::Summary));
    const auto& meeting = input->meeting;

    MinutesFile file{download_name(meeting, format), new_id() + "." + std::string(to_text(format)), format};
    const auto dir = ctx_.minutes_dir / meeting.id;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return respond(storage_failure("Cannot store the minutes", ec));
    const auto path = dir / file.stored_name;
    const auto doc = lay_out(minutes);
    std::string failed;
    switch (format) {
      case MinutesFormat::Docx: failed = write_rich_docx(path, doc); break;
      case MinutesFormat::Pdf: failed = write_rich_pdf(path, doc); break;
      case MinutesFormat::Txt: failed = write_file_atomically(path, write_rich_txt(doc)); break;
    }
    if (!failed.empty()) return respond(Error{500, "The minutes could not be written: " + failed});
    try {
      store().add_minutes_file(meeting.id, file);
    } catch (const std::exception&) {
      // The meeting was deleted while its minutes were written; leave no file behind.
      std::filesystem::remove(path, ec);
      if (!store().get_meeting(meeting.id)) return respond(not_found("Meeting not found"));
      throw;
    }
    std::cerr << "meeting " << meeting.id << ": minutes " << log_text(file.filename) << " generated\n";
    return Response::json(200, {{"filename", file.filename},
                                {"format", std::string(to_text(format))},
                                {"template_type", std::string(to_text(minutes.type))}});
  }

  Response download(const Request& req) {
    auto meeting = store().get_meeting(*req.param("meeting_id"));
    if (!meeting) return respond(not_found("Meeting not found"));
    auto file = store().find_minutes_file(meeting->id, *req.param("filename"));
    if (!file) return respond(not_found("File not found"));
    // Only names the server stored are joined into the path.
    return http::file_response(req, ctx_.minutes_dir / meeting->id / file->stored_name, file->filename);
  }

 private:
  MeetingStore store() const { return MeetingStore(ctx_.db); }

  Result<MinutesInput> gather(const std::string& meeting_id) {
    auto s = store();
    auto meeting = s.get_meeting(meeting_id);
    if (!meeting) return not_found("Meeting not found");
    MinutesInput in{*meeting, s.list_attendees(meeting_id), s.list_agenda(meeting_id), s.list_motions(meeting_id), {}};
    if (meeting->document_id) {
      in.transcript.state = TranscriptLookup::Missing;
      if (ctx_.transcripts) {
        if (auto lines = ctx_.transcripts(*meeting->document_id)) {
          in.transcript.state = TranscriptLookup::Found;
          in.transcript.lines = std::move(*lines);
        }
      }
    }
    return in;
  }

  MeetingContext ctx_;
};

}  // namespace

void add_minutes_routes(http::Router& router, const MeetingContext& ctx) {
  auto h = std::make_shared<MinutesHandlers>(ctx);
  auto on = member_routes(router, h);
  on("GET", "/api/minutes/templates", &MinutesHandlers::templates);
  on("POST", "/api/minutes/templates", &MinutesHandlers::create_template);
  on("GET", "/api/meetings/{meeting_id}/minutes/preview", &MinutesHandlers::preview);
  on("POST", "/api/meetings/{meeting_id}/minutes/generate", &MinutesHandlers::generate);
  on("GET", "/api/meetings/{meeting_id}/minutes/download/{filename}", &MinutesHandlers::download);
}

void register_minutes_routes(http::Router& router, Services& s) {
  add_minutes_routes(router, {s.db, s.blobs.root() / "minutes", s.meeting_transcripts});
}

}  // namespace quorvel
