#include "api/editorial.h"

#include <cmath>
#include <iostream>
#include <map>
#include <mutex>
#include <utility>

#include "api/respond.h"
#include "api/routes.h"
#include "config/watch_config.h"
#include "core/file_name_text.h"
#include "core/log_text.h"
#include "core/out_of_space.h"
#include "core/path_parameter.h"
#include "documents/docx_reader.h"
#include "documents/result_json.h"
#include "documents/writers.h"
#include "editorial/docx_alignment.h"
#include "editorial/export_names.h"
#include "editorial/lifecycle.h"
#include "editorial/overlap_merge.h"
#include "editorial/transcript_lines.h"
#include "http/range.h"
#include "store/editorial_store.h"
#include "store/watch_store.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using editorial::SegmentAction;
using http::Request;
using http::Response;

// A merge and an upload of an edited document both rewrite a document's transcript and
// its files: one of them at a time per document; the other is refused.
class Turns {
 public:
  class Held {
   public:
    Held(Turns* turns, std::string id) : turns_(turns), id_(std::move(id)) {}
    Held(Held&& o) noexcept : turns_(std::exchange(o.turns_, nullptr)), id_(std::move(o.id_)) {}
    Held& operator=(Held&&) = delete;
    ~Held() {
      if (!turns_) return;
      std::lock_guard lock(turns_->mutex_);
      turns_->held_.erase(id_);
    }

   private:
    Turns* turns_;
    std::string id_;
  };

  // The document's turn, or the refusal that the holder's `busy` detail explains.
  Result<Held> take(const std::string& id, const char* busy) {
    std::lock_guard lock(mutex_);
    const auto [at, taken] = held_.emplace(id, busy);
    if (!taken) return conflict(at->second);
    return Held(this, id);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> held_;  // document id -> what a second request is told
};

constexpr const char* kMerging = "This document is being merged already; wait for that merge to finish";
constexpr const char* kImporting =
    "An edited Word document is being imported into this document already; wait for that upload to finish";

struct Context {
  Database& db;
  fs::path data_root;
  EditorialStore store;
  Turns turns;
  Context(Database& d, fs::path root) : db(d), data_root(std::move(root)), store(d) {}

  fs::path folder_of(const std::string& document_id) const { return data_root / "editorial" / document_id; }
};

Response document_missing() { return respond(not_found("Document not found")); }
Response segment_missing() { return respond(not_found("Segment not found")); }

std::vector<TranscriptLine> to_lines(const json& lines) {
  std::vector<TranscriptLine> out;
  for (const auto& l : lines) {
    try {
      out.push_back(transcript_line_from_json(l));
    } catch (const json::exception&) {
      // A stored line is always checked on its way in; a damaged one is left out of the files.
    }
  }
  return out;
}

struct CaptionOptions {
  CueLimits limits;
  json to_json() const {
    return {{"max_chars_per_line", limits.max_line_chars},
            {"max_lines_per_cue", limits.max_lines},
            {"max_cue_duration", limits.max_duration}};
  }
};

Result<CaptionOptions> caption_options(const json& j) {
  CaptionOptions o;
  if (j.is_null()) return o;
  if (!j.is_object()) return bad_request("The caption options must be a JSON object");
  auto whole = [&](const char* key, std::size_t low, std::size_t high, std::size_t& out) -> std::optional<Error> {
    if (!j.contains(key) || j[key].is_null()) return std::nullopt;
    if (!j[key].is_number_integer() || j[key].get<long long>() < static_cast<long long>(low) ||
        j[key].get<long long>() > static_cast<long long>(high))
      return bad_request(std::string(key) + " must be a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high));
    out = static_cast<std::size_t>(j[key].get<long long>());
    return std::nullopt;
  };
  if (auto e = whole("max_chars_per_line", 10, 200, o.limits.max_line_chars)) return *e;
  if (auto e = whole("max_lines_per_cue", 1, 6, o.limits.max_lines)) return *e;
  if (j.contains("max_cue_duration") && !j["max_cue_duration"].is_null()) {
    const auto& d = j["max_cue_duration"];
    if (!d.is_number() || !std::isfinite(d.get<double>()) || d.get<double>() < 1 || d.get<double>() > 60)
      return bad_request("max_cue_duration must be a number of seconds from 1 to 60");
    o.limits.max_duration = d.get<double>();
  }
  return o;
}

CaptionOptions stored_caption_options(const EditorialDocumentRecord& d) {
  if (d.captions.contains("options")) {
    auto o = caption_options(d.captions["options"]);
    if (o) return *o;
  }
  return {};
}

// The names of the four exports of a document, and the caption map naming two of them.
std::pair<json, json> export_names(const EditorialDocumentRecord& d) {
  const std::string base = editorial::url_safe_base(d.name);
  json exports = json::object();
  for (const char* format : {"docx", "srt", "vtt", "txt"}) exports[format] = base + "." + format;
  json captions = {{"vtt", exports["vtt"]}, {"srt", exports["srt"]}};
  return {exports, captions};
}

// Writes the exports that the document's record names, from its transcript as stored,
// all put in place together or none.
Result<void> write_exports(const Context& c, const EditorialDocumentRecord& d) {
  const fs::path dir = c.folder_of(d.id);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return storage_failure("Cannot create the export folder", ec);
  const auto lines = to_lines(d.merged ? *d.merged : json::array());
  FileBatch batch;
  std::string why;
  for (const auto& [format, name] : d.exports.items()) {
    if (!why.empty()) break;
    const fs::path target = dir / name.get<std::string>();
    if (format == "docx") {
      DocxContent docx;
      docx.lines = lines;
      docx.speaker_tags = true;
      const auto bytes = docx_bytes(docx);
      why = bytes ? batch.add(target, *bytes) : bytes.error().detail;
    } else if (format == "srt") {
      why = batch.add(target, write_srt(lines));
    } else if (format == "vtt") {
      why = batch.add(target, write_vtt(lines));
    } else if (format == "txt") {
      why = batch.add(target, write_txt(lines));
    }
  }
  if (why.empty()) why = batch.commit();
  if (!why.empty()) return Error{500, "Writing the exports failed: " + why};
  return {};
}

// After a merge or an upload stored a new transcript: its exports, written from what was
// stored. When they cannot be, the record `before` is stored again, so the transcript, the
// search index and the files all stay as they were before.
Result<void> export_stored(Context& c, const EditorialDocumentRecord& before) {
  Result<void> written = Error{500, "The document is gone"};
  try {
    if (const auto stored = c.store.document(before.id)) written = write_exports(c, *stored);
  } catch (const std::exception& e) {
    written = out_of_space_error(e).value_or(Error{500, std::string("Writing the exports failed: ") + e.what()});
  }
  if (!written) c.store.put_back(before);
  return written;
}

std::string editor_from_query(const Request& r) {
  const auto it = r.query.find("editor_name");
  return it == r.query.end() ? std::string() : it->second;
}

Response act(Context& c, Request& r, SegmentAction action) {
  const std::string& id = *r.param("segment_id");
  std::string editor;
  std::optional<json> lines;
  // Read once here (its media's length bounds the line times) and again only on a retry.
  auto seg = c.store.segment(id);
  if (action == SegmentAction::SaveEdit || action == SegmentAction::SubmitReview) {
    const json body = json::parse(r.body, nullptr, false);
    if (!body.is_object()) return respond(bad_request("The body must be a JSON object with editor_name and segments"));
    if (!body.contains("editor_name") || !body["editor_name"].is_string())
      return respond(bad_request("editor_name is required: set your name on the Editorial dashboard"));
    editor = body["editor_name"].get<std::string>();
    auto accepted = editorial::accept_lines(body.value("segments", json()), seg ? seg->duration : 0);
    if (!accepted) return respond(accepted.error());
    lines = std::move(accepted.value());
  } else {
    editor = editor_from_query(r);
  }
  // A competing request may change the segment between reading and writing; decide again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt > 0) seg = c.store.segment(id);
    if (!seg) return segment_missing();
    auto decision = editorial::decide(action, seg->hold, editor);
    if (!decision) return respond(decision.error());
    if (decision->stores_lines) {
      // The store decides again in the same statement, so a merge starting now is not missed.
      const auto d = c.store.document_summary(seg->document_id);
      if (!d) return segment_missing();
      if (auto open = editorial::takes_lines(action, d->status); !open) return respond(open.error());
    }
    if (decision->changes &&
        !c.store.apply_hold(id, seg->hold, decision->after, decision->stores_lines ? lines : std::nullopt))
      continue;
    const auto now = c.store.segment(id);
    return now ? Response::json(200, segment_to_json(*now)) : segment_missing();
  }
  return respond(conflict("The segment is changing under other requests; try again"));
}

Response list_documents(Context& c, Request& r) {
  std::optional<editorial::DocumentStatus> status;
  if (auto it = r.query.find("status"); it != r.query.end() && !it->second.empty()) {
    status = from_text<editorial::DocumentStatus>(it->second);
    if (!status) return respond(bad_request("Unknown document status \"" + it->second + "\""));
  }
  json out = json::array();
  for (const auto& d : c.store.documents(status)) out.push_back(document_to_json(d));
  return Response::json(200, out);
}

Response get_document(Context& c, Request& r) {
  const auto d = c.store.document_summary(*r.param("document_id"));
  return d ? Response::json(200, document_to_json(*d)) : document_missing();
}

Response list_segments(Context& c, Request& r) {
  const std::string& id = *r.param("document_id");
  if (!c.store.document_summary(id)) return document_missing();
  json out = json::array();
  for (const auto& s : c.store.segments(id)) out.push_back(segment_to_json(s));
  return Response::json(200, out);
}

// The stored configuration's overlap, already checked and bounded when it was read.
double overlap_seconds(Database& db) {
  return watch_config_from_stored(WatchStore(db).config()).editorial_overlap_seconds;
}

Response merge(Context& c, Request& r) {
  const std::string& id = *r.param("document_id");
  const auto turn = c.turns.take(id, kMerging);
  if (!turn) return respond(turn.error());
  switch (c.store.begin_merge(id)) {
    case EditorialStore::MergeStart::Missing: return document_missing();
    case EditorialStore::MergeStart::Running: return respond(conflict(kMerging));
    case EditorialStore::MergeStart::Complete:
      return respond(
          conflict("This document is merged already; merging it again would drop the edits brought in "
                   "from a Word document. Download its files, or upload an edited Word document to "
                   "change it"));
    case EditorialStore::MergeStart::NotReady: {
      const auto d = c.store.document_summary(id);
      if (!d) return document_missing();
      if (d->total_segments == 0) return respond(conflict("The document has no segments to merge yet"));
      return respond(conflict("Only " + std::to_string(d->reviewed_segments) + " of " +
                              std::to_string(d->total_segments) +
                              " segments are reviewed: every segment must be reviewed before merging"));
    }
    case EditorialStore::MergeStart::Started: break;
  }
  try {
    // The whole record: it is what a merge that cannot write its files stores again.
    const auto d = c.store.document(id);
    std::vector<editorial::SegmentTranscript> parts;
    for (const auto& s : c.store.segments(id)) parts.push_back({s.duration, s.transcript});
    const json merged = editorial::merge_segments(parts, overlap_seconds(c.db));
    const auto [exports, captions] = export_names(*d);
    c.store.finish_merge(id, merged, exports, captions);
    if (const auto files = export_stored(c, *d); !files) {
      std::cerr << "editorial: " << log_text(d->name) << ": merge failed: " << log_text(files.error().detail) << '\n';
      return respond(files.error());
    }
    std::cerr << "editorial: " << log_text(d->name) << ": merged " << parts.size() << " segment(s) into "
              << merged.size() << " line(s)\n";
    return Response::json(200, {{"export_files", exports}});
  } catch (...) {
    c.store.abort_merge(id);
    throw;
  }
}

Response download(Context& c, Request& r) {
  const auto d = c.store.document_files(*r.param("document_id"));
  if (!d) return document_missing();
  const std::string& wanted = *r.param("filename");
  std::string stored;
  for (const auto& [format, name] : d->exports.items())
    if (name.is_string() && name.get<std::string>() == wanted) stored = name.get<std::string>();
  if (stored.empty()) {
    for (const char* format : {"vtt", "srt"})
      if (wanted == d->name + "." + format && d->captions.contains(format) && d->captions[format].is_string())
        stored = d->captions[format].get<std::string>();
  }
  if (stored.empty() || is_unsafe_parameter(stored))
    return respond(not_found("The document has no file named \"" + wanted + "\""));
  // The stored name is URL-safe ASCII; the name a save dialog suggests keeps the document's
  // letters of every script.
  const std::string base = letter_slug(d->name, '_', false, 100);
  const std::string suggested = base.empty() ? wanted : base + fs::path(stored).extension().string();
  return http::file_response(r, c.folder_of(d->id) / stored, suggested);
}

// An edited transcript of a long day's sitting fits well inside these; past them an upload
// is refused before it can hold the server's memory and time.
constexpr DocxLimits kEditedDocxLimits{std::size_t{64} << 20, 50000};
constexpr std::size_t kMostEditedWords = 250000;

Response upload_docx(Context& c, Request& r) {
  const std::string& id = *r.param("document_id");
  const auto turn = c.turns.take(id, kImporting);
  if (!turn) return respond(turn.error());
  const auto d = c.store.document(id);
  if (!d) return document_missing();
  if (auto named = editorial::check_editor_name(editor_from_query(r)); !named) return respond(named.error());
  if (d->status != editorial::DocumentStatus::Complete || !d->merged)
    return respond(conflict("Merge the document before uploading an edited Word document"));
  const auto* file = r.file("file");
  if (!file) return respond(bad_request("No file was uploaded (form field \"file\")"));
  auto [exports, captions] = export_names(*d);
  if (d->captions.contains("options")) captions["options"] = d->captions["options"];
  std::size_t imported = 0;
  {
    // Read, aligned and stored in a scope of their own: the exports are written from what
    // was stored, without these copies alive beside it.
    const auto paragraphs = read_docx_paragraphs(file->path, kEditedDocxLimits);
    if (!paragraphs) return respond(paragraphs.error());
    std::string first_speaker = "SPEAKER_00";
    if (!d->merged->empty() && (*d->merged)[0].contains("speaker") && (*d->merged)[0]["speaker"].is_string())
      first_speaker = (*d->merged)[0]["speaker"].get<std::string>();
    const auto edited = editorial::lines_from_paragraphs(*paragraphs, first_speaker);
    if (edited.empty()) return respond(bad_request("The Word document holds no paragraphs with text"));
    if (editorial::word_count(edited) > kMostEditedWords)
      return respond(Error{413, "The Word document has too many words: at most " + std::to_string(kMostEditedWords) +
                                    " can be imported"});
    const json lines = editorial::align_to_transcript(edited, *d->merged);
    imported = lines.size();
    if (!c.store.replace_merged(id, lines, exports, captions))
      return respond(conflict("The document changed while the upload was read; upload it again"));
  }
  if (const auto files = export_stored(c, *d); !files) return respond(files.error());
  const std::string editor = editor_from_query(r);
  std::cerr << "editorial: " << log_text(d->name) << ": edited Word document imported (" << imported << " lines"
            << (editor.empty() ? "" : ", by " + log_text(editor)) << ")\n";
  return Response::json(200, {{"export_files", exports}, {"total_segments", imported}});
}

Result<EditorialDocumentRecord> merged_document(Context& c, const std::string& id) {
  auto d = c.store.document(id);
  if (!d) return not_found("Document not found");
  if (!d->merged) return conflict("The document has not been merged yet");
  return std::move(*d);
}

Response generate_captions(Context& c, Request& r) {
  auto d = merged_document(c, *r.param("document_id"));
  if (!d) return respond(d.error());
  json body;
  if (!r.body.empty()) {
    body = json::parse(r.body, nullptr, false);
    if (body.is_discarded()) return respond(bad_request("The caption options must be a JSON object"));
  }
  auto options = caption_options(body);
  if (!options) return respond(options.error());
  const auto lines = to_lines(*d->merged);
  const fs::path dir = c.folder_of(d->id);
  std::error_code ec;
  fs::create_directories(dir, ec);
  for (const auto& [name, data] : {std::pair{"captions.vtt", write_vtt(lines, {}, options->limits)},
                                   std::pair{"captions.srt", write_srt(lines, {}, options->limits)}})
    if (auto why = write_file_atomically(dir / name, data); !why.empty())
      return respond(Error{500, "Writing the captions failed: " + why});
  const json captions = {{"vtt", "captions.vtt"}, {"srt", "captions.srt"}, {"options", options->to_json()}};
  c.store.set_captions(d->id, captions);
  return Response::json(200, {{"files", {{"vtt", d->name + ".vtt"}, {"srt", d->name + ".srt"}}},
                              {"cue_count", split_into_cues(lines, options->limits).size()},
                              {"options", options->to_json()}});
}

Response preview_captions(Context& c, Request& r) {
  auto d = merged_document(c, *r.param("document_id"));
  if (!d) return respond(d.error());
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
  const auto options = stored_caption_options(*d);
  const auto cues = split_into_cues(to_lines(*d->merged), options.limits);
  json out = json::array();
  for (std::size_t i = 0; i < cues.size() && i < most; ++i)
    out.push_back({{"index", i + 1},
                   {"start", cues[i].start},
                   {"end", cues[i].end},
                   {"speaker", cues[i].speaker},
                   {"text", cues[i].text}});
  return Response::json(200, {{"cues", out}, {"total_cues", cues.size()}, {"options", options.to_json()}});
}

Response caption_file(Context& c, Request& r) {
  const auto d = c.store.document_files(*r.param("document_id"));
  if (!d) return document_missing();
  const std::string& format = *r.param("format");
  if (format != "vtt" && format != "srt") return respond(not_found("Unknown caption format \"" + format + "\""));
  if (!d->captions.contains(format) || !d->captions[format].is_string())
    return respond(not_found("The document has no captions yet: merge it first"));
  return http::file_response(r, c.folder_of(d->id) / d->captions[format].get<std::string>(), d->name + "." + format);
}

Response video(Context& c, Request& r) {
  const auto s = c.store.segment(*r.param("segment_id"));
  if (!s) return segment_missing();
  if (s->video == VideoState::Transcoding)
    return respond(conflict("The segment's video is still being prepared for playback"));
  if ((s->video != VideoState::Original && s->video != VideoState::Ready) || !s->video_path)
    return respond(not_found("This segment has no video"));
  return http::file_response(r, *s->video_path, "");
}

}  // namespace

void add_editorial_routes(http::Router& router, Database& db, const fs::path& data_root) {
  auto c = std::make_shared<Context>(db, data_root);
  if (const int n = c->store.recover_merges(); n > 0)
    std::cerr << "editorial: " << n << " interrupted merge(s) can be started again\n";
  auto on = [c](Response (*f)(Context&, Request&)) { return [c, f](Request& r) { return f(*c, r); }; };
  auto action = [c](SegmentAction a) { return [c, a](Request& r) { return act(*c, r, a); }; };
  const std::string docs = "/api/editorial/documents", segs = "/api/editorial/segments";
  router.add("GET", docs, on(list_documents));
  router.add("GET", docs + "/{document_id}", on(get_document));
  router.add("GET", docs + "/{document_id}/segments", on(list_segments));
  router.add("POST", docs + "/{document_id}/merge", on(merge));
  router.add("GET", docs + "/{document_id}/download/{filename}", on(download));
  router.add("POST", docs + "/{document_id}/upload-docx", on(upload_docx),
             http::RouteOptions{http::BodyKind::Multipart, 256ull << 20});
  router.add("POST", docs + "/{document_id}/captions/generate", on(generate_captions));
  router.add("GET", docs + "/{document_id}/captions/preview", on(preview_captions));
  router.add("GET", docs + "/{document_id}/captions/{format}", on(caption_file));
  router.add("POST", segs + "/{segment_id}/claim", action(SegmentAction::Claim));
  router.add("POST", segs + "/{segment_id}/release", action(SegmentAction::Release));
  router.add("POST", segs + "/{segment_id}/start-review", action(SegmentAction::StartReview));
  router.add("POST", segs + "/{segment_id}/save-edit", action(SegmentAction::SaveEdit),
             http::RouteOptions{http::BodyKind::Small, 32u << 20});
  router.add("POST", segs + "/{segment_id}/submit-review", action(SegmentAction::SubmitReview),
             http::RouteOptions{http::BodyKind::Small, 32u << 20});
  router.add("GET", segs + "/{segment_id}/video", on(video));
}

void register_editorial_routes(http::Router& router, Services& services) {
  add_editorial_routes(router, services.db, services.blobs.root());
}

std::optional<std::vector<TranscriptLine>> editorial_document_transcript(Database& db, const std::string& document_id) {
  EditorialStore store(db);
  const auto d = store.document(document_id);
  if (!d) return std::nullopt;
  json lines;
  if (d->merged) {
    lines = *d->merged;
  } else {
    std::vector<editorial::SegmentTranscript> parts;
    for (const auto& s : store.segments(document_id)) parts.push_back({s.duration, s.transcript});
    lines = editorial::merge_segments(parts, overlap_seconds(db));
  }
  std::vector<TranscriptLine> out;
  for (const auto& l : lines) {
    if (!l.is_object()) continue;
    TranscriptLine t;
    t.start = l.value("start", 0.0);
    t.end = l.value("end", t.start);
    if (l.contains("speaker") && l["speaker"].is_string()) t.speaker = l["speaker"].get<std::string>();
    if (l.contains("text") && l["text"].is_string()) t.text = l["text"].get<std::string>();
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace quorvel
