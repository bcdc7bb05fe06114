/*
 * Serves the editorial workflow over HTTP: listing documents and their segments, merging a
 * document into export files, downloading exports and captions, importing a Word file, making and
 * previewing captions, moving a segment through its claim, release, review, edit and submit
 * actions, and streaming a segment's video. The work that changes state goes through
 * EditorialDocuments, and the reads go through EditorialStore. Handlers that can hold a whole
 * transcript create a ReturnFreedMemory first, so the heap is trimmed after every other local is
 * destroyed.
 */
#include <malloc.h>

#include <iostream>
#include <memory>

#include "api/editorial_json.h"
#include "api/member_routes.h"
#include "api/request_body.h"
#include "api/respond.h"
#include "api/routes.h"
#include "editorial/export_names.h"
#include "core/path_parameter.h"
#include "http/range.h"
#include "services/editorial_documents.h"
#include "store/editorial_store.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using editorial::SegmentAction;
using http::Request;
using http::Response;

Response document_missing() { return respond(not_found("Document not found")); }
Response segment_missing() { return respond(not_found("Segment not found")); }

// A missing editor_name becomes an empty string; the services it is passed to judge it.
std::string editor_from_query(const Request& r) { return query_value(r, "editor_name").value_or(std::string()); }

class EditorialHandlers {
 public:
  // data_root lets documents_ find each document's folder of stored files.
  EditorialHandlers(Database& db, const fs::path& data_root) : documents_(db, data_root), store_(db) {}

  // The five segment actions share act(), which differs only in where the editor name comes from.
  Response claim(const Request& r) { return act(r, SegmentAction::Claim); }
  Response release(const Request& r) { return act(r, SegmentAction::Release); }
  Response start_review(const Request& r) { return act(r, SegmentAction::StartReview); }
  Response save_edit(const Request& r) { return act(r, SegmentAction::SaveEdit); }
  Response submit_review(const Request& r) { return act(r, SegmentAction::SubmitReview); }

  Response list_documents(const Request& r) {
    std::optional<editorial::DocumentStatus> status;
    // An absent or empty status lists documents of every status.
    if (auto it = r.query.find("status"); it != r.query.end() && !it->second.empty()) {
      status = from_text<editorial::DocumentStatus>(it->second);
      if (!status) return respond(bad_request("Unknown document status \"" + it->second + "\""));
    }
    return Response::json(200, list_json(store_.documents(status)));
  }

  Response get_document(const Request& r) {
    const auto d = store_.document_summary(*r.param("document_id"));
    return d ? Response::json(200, to_json(*d)) : document_missing();
  }

  Response list_segments(const Request& r) {
    const std::string& id = *r.param("document_id");
    // Checked first so that an unknown document gives 404 instead of an empty list.
    if (!store_.document_summary(id)) return document_missing();
    return Response::json(200, list_json(store_.segments(id)));
  }

  Response merge(const Request& r) {
    // Trimmed whatever the body size, since merging reads the whole transcript.
    const ReturnFreedMemory trim(true);
    const auto exports = documents_.merge(*r.param("document_id"));
    if (!exports) return respond(exports.error());
    return Response::json(200, {{"export_files", *exports}});
  }

  Response download(const Request& r) {
    const auto d = store_.document_files(*r.param("document_id"));
    if (!d) return document_missing();
    const std::string& wanted = *r.param("filename");
    std::string stored;
    // Only string values are matched; when several exports share the wanted name, the last one is
    // kept.
    for (const auto& [format, name] : d->exports.items())
      if (name.is_string() && name.get<std::string>() == wanted) stored = name.get<std::string>();
    if (stored.empty()) {
      // A caption is asked for by the document's name plus .vtt or .srt, which can differ from the
      // name it is stored under.
      for (const char* format : {"vtt", "srt"})
        if (wanted == d->name + "." + format && d->captions.contains(format) && d->captions[format].is_string())
          stored = d->captions[format].get<std::string>();
    }
    // The stored name is checked before it is joined onto the document's folder.
    if (stored.empty() || is_unsafe_parameter(stored))
      return respond(not_found("The document has no file named \"" + wanted + "\""));
    // Made by the sanitiser that names the exports, from the document's name as it is now (a
    // file stored under an earlier rule or name is still offered under its letters).
    const std::string suggested = editorial::export_base(d->name) + fs::path(stored).extension().string();
    return http::file_response(r, documents_.folder_of(d->id) / stored, suggested);
  }

  Response upload_docx(const Request& r) {
    const ReturnFreedMemory trim(true);
    // A request without a file part passes nullopt, which the service decides on.
    const auto* file = r.file("file");
    const auto imported = documents_.import_docx(*r.param("document_id"), editor_from_query(r),
                                                 file ? std::optional<fs::path>(file->path) : std::nullopt);
    if (!imported) return respond(imported.error());
    return Response::json(200, {{"export_files", imported->export_files}, {"total_segments", imported->lines}});
  }

  Response generate_captions(const Request& r) {
    // Not json_body: an empty body asks for the default options, and a body that is not JSON
    // is discarded, which the service refuses only once it knows the document.
    const json body = r.body.empty() ? json() : json::parse(r.body, nullptr, false);
    const auto made = documents_.generate_captions(*r.param("document_id"), body);
    if (!made) return respond(made.error());
    // The files are listed under the names caption_file serves them with, not their stored names.
    return Response::json(200, {{"files", {{"vtt", made->name + ".vtt"}, {"srt", made->name + ".srt"}}},
                                {"cue_count", made->cue_count},
                                {"options", made->options.to_json()}});
  }

  Response preview_captions(const Request& r) {
    const auto preview = documents_.preview_captions(*r.param("document_id"));
    if (!preview) return respond(preview.error());
    // Ten cues unless max_cues is given. The used count rejects trailing text, so "12x" fails, "0"
    // and "10001" fail on range, and "25" shows 25 cues.
    std::size_t most = 10;
    if (auto it = r.query.find("max_cues"); it != r.query.end() && !it->second.empty()) {
      try {
        std::size_t used = 0;
        const long v = std::stol(it->second, &used);
        if (used != it->second.size() || v < 1 || v > 10000) throw std::out_of_range("max_cues");
        most = static_cast<std::size_t>(v);
      } catch (const std::exception&) {
        return respond(bad_request("max_cues must be a whole number from 1 to 10000"));
      }
    }
    const auto& cues = preview->cues;
    json out = json::array();
    // total_cues is always the full count, even when fewer cues are sent.
    for (std::size_t i = 0; i < cues.size() && i < most; ++i)
      out.push_back({{"index", i + 1},
                     {"start", cues[i].start},
                     {"end", cues[i].end},
                     {"speaker", cues[i].speaker},
                     {"text", cues[i].text}});
    return Response::json(200,
                          {{"cues", out}, {"total_cues", cues.size()}, {"options", preview->options.to_json()}});
  }

  Response caption_file(const Request& r) {
    const auto d = store_.document_files(*r.param("document_id"));
    if (!d) return document_missing();
    const std::string& format = *r.param("format");
    if (format != "vtt" && format != "srt") return respond(not_found("Unknown caption format \"" + format + "\""));
    // Captions exist only as string entries, which merging or generating writes.
    if (!d->captions.contains(format) || !d->captions[format].is_string())
      return respond(not_found("The document has no captions yet: merge it first"));
    return http::file_response(r, documents_.folder_of(d->id) / d->captions[format].get<std::string>(),
                               d->name + "." + format);
  }

  Response video(const Request& r) {
    const auto s = store_.segment(*r.param("segment_id"));
    if (!s) return segment_missing();
    // A video still transcoding answers 409; any other state besides Original and Ready, or a
    // missing path, answers 404.
    if (s->video == VideoState::Transcoding)
      return respond(conflict("The segment's video is still being prepared for playback"));
    if ((s->video != VideoState::Original && s->video != VideoState::Ready) || !s->video_path)
      return respond(not_found("This segment has no video"));
    return http::file_response(r, *s->video_path, "");
  }

 private:
  // After a request that held megabytes of lines, the freed memory goes back to the system:
  // glibc keeps what each handler thread's arena grew to otherwise. Declared first in a
  // handler, it runs once everything else the handler held is gone.
  class ReturnFreedMemory {
   public:
    // Trims only when the request body reached 1 MiB.
    explicit ReturnFreedMemory(const Request& r) : large_(r.body.size() >= kLarge) {}
    // Work that reads a document's whole transcript, however little was sent.
    explicit ReturnFreedMemory(bool large) : large_(large) {}
    ReturnFreedMemory(const ReturnFreedMemory&) = delete;
    ReturnFreedMemory& operator=(const ReturnFreedMemory&) = delete;
    ~ReturnFreedMemory() {
      // Zero asks glibc to keep no extra padding when it gives the free memory back.
      if (large_) ::malloc_trim(0);
    }

   private:
    static constexpr std::size_t kLarge = std::size_t{1} << 20;
    bool large_;
  };

  Response act(const Request& r, SegmentAction action) {
    // Trimming depends on the body size: the claim and release calls carry little, while saving an
    // edit can carry megabytes.
    const ReturnFreedMemory trim(r);
    std::string editor;
    json segments;
    // Only saving and submitting read a body; the other actions take the editor from the query.
    if (action == SegmentAction::SaveEdit || action == SegmentAction::SubmitReview) {
      auto body = json_body(r, "The body must be a JSON object with editor_name and segments");
      if (!body) return respond(body.error());
      // Any text, empty included: the lifecycle checks the name itself.
      auto name = text_field(*body, "editor_name");
      if (!name) return respond(bad_request("editor_name is required: set your name on the Editorial dashboard"));
      editor = std::move(*name);
      // Without a segments field, a null json value is passed on.
      if (const auto sent = body->find("segments"); sent != body->end()) segments = std::move(*sent);
    } else {
      editor = editor_from_query(r);
    }
    // On success the segment record is sent as JSON; on failure the service's error is sent.
    return respond(documents_.act(*r.param("segment_id"), action, editor, std::move(segments)),
                   [](const EditorialSegmentRecord& s) { return to_json(s); });
  }

  EditorialDocuments documents_;
  EditorialStore store_;
};

}  // namespace

void register_editorial_routes(http::Router& router, Services& services) {
  auto on = member_routes(router, std::make_shared<EditorialHandlers>(services.db, services.blobs.root()));
  on("GET", "/api/editorial/documents", &EditorialHandlers::list_documents);
  on("GET", "/api/editorial/documents/{document_id}", &EditorialHandlers::get_document);
  on("GET", "/api/editorial/documents/{document_id}/segments", &EditorialHandlers::list_segments);
  on("POST", "/api/editorial/documents/{document_id}/merge", &EditorialHandlers::merge);
  on("GET", "/api/editorial/documents/{document_id}/download/{filename}", &EditorialHandlers::download);
  // Word imports arrive as multipart uploads of up to 256 MiB.
  on("POST", "/api/editorial/documents/{document_id}/upload-docx", &EditorialHandlers::upload_docx,
     http::RouteOptions{http::BodyKind::Multipart, 256ull << 20});
  on("POST", "/api/editorial/documents/{document_id}/captions/generate", &EditorialHandlers::generate_captions);
  on("GET", "/api/editorial/documents/{document_id}/captions/preview", &EditorialHandlers::preview_captions);
  on("GET", "/api/editorial/documents/{document_id}/captions/{format}", &EditorialHandlers::caption_file);
  on("POST", "/api/editorial/segments/{segment_id}/claim", &EditorialHandlers::claim);
  on("POST", "/api/editorial/segments/{segment_id}/release", &EditorialHandlers::release);
  on("POST", "/api/editorial/segments/{segment_id}/start-review", &EditorialHandlers::start_review);
  // Edits and reviews carry whole segments' lines, so they allow bodies of up to 32 MiB.
  on("POST", "/api/editorial/segments/{segment_id}/save-edit", &EditorialHandlers::save_edit,
     http::RouteOptions{http::BodyKind::Small, 32u << 20});
  on("POST", "/api/editorial/segments/{segment_id}/submit-review", &EditorialHandlers::submit_review,
     http::RouteOptions{http::BodyKind::Small, 32u << 20});
  on("GET", "/api/editorial/segments/{segment_id}/video", &EditorialHandlers::video);
}

}  // namespace quorvel
