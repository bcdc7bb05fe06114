#include "services/editorial_documents.h"

#include <cmath>
#include <iostream>

#include "core/log_text.h"
#include "core/out_of_space.h"
#include "core/utf8.h"
#include "documents/docx_reader.h"
#include "documents/result_json.h"
#include "editorial/docx_alignment.h"
#include "editorial/export_names.h"
#include "editorial/overlap_merge.h"
#include "editorial/transcript_lines.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using editorial::SegmentAction;

constexpr const char* kMerging = "This document is being merged already; wait for that merge to finish";
constexpr const char* kImporting =
    "An edited Word document is being imported into this document already; wait for that upload to finish";

// An edited transcript of a long day's sitting fits well inside these; past them an upload
// is refused before it can hold the server's memory and time.
constexpr DocxLimits kEditedDocxLimits{std::size_t{64} << 20, 50000, 1000000};
constexpr std::size_t kMostEditedWords = 250000;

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

// The names of the four exports of a document, and the caption map naming two of them.
std::pair<json, json> export_names(const EditorialDocumentRecord& d) {
  const std::string base = editorial::export_base(d.name);
  json exports = json::object();
  for (const char* format : {"docx", "srt", "vtt", "txt"}) exports[format] = base + "." + format;
  json captions = {{"vtt", exports["vtt"]}, {"srt", exports["srt"]}};
  return {exports, captions};
}

// The first words of a text, to name it by, never cutting a character.
std::string opening(const std::string& text) {
  const std::size_t cut = utf8_cut(text, 60);
  return text.substr(0, cut) + (cut < text.size() ? "..." : "");
}

}  // namespace

json CaptionOptions::to_json() const {
  return {{"max_chars_per_line", limits.max_line_chars},
          {"max_lines_per_cue", limits.max_lines},
          {"max_cue_duration", limits.max_duration}};
}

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

EditorialDocuments::Turns::Held::~Held() {
  if (!turns_) return;
  std::lock_guard lock(turns_->mutex_);
  turns_->held_.erase(id_);
}

Result<EditorialDocuments::Turns::Held> EditorialDocuments::Turns::take(const std::string& id, const char* busy) {
  std::lock_guard lock(mutex_);
  const auto [at, taken] = held_.emplace(id, busy);
  if (!taken) return conflict(at->second);
  return Held(this, id);
}

EditorialDocuments::EditorialDocuments(Database& db, fs::path data_root)
    : db_(db), data_root_(std::move(data_root)), store_(db) {}

fs::path EditorialDocuments::folder_of(const std::string& document_id) const {
  return data_root_ / "editorial" / document_id;
}

Result<EditorialSegmentRecord> EditorialDocuments::act(const std::string& id, SegmentAction action,
                                                       const std::string& editor, json segments) {
  std::optional<json> lines;
  // Its state, read once here (its media's length bounds the line times) and again only on
  // a retry; the lines, stored or sent, are not needed to decide.
  auto seg = store_.segment_state(id);
  if (action == SegmentAction::SaveEdit || action == SegmentAction::SubmitReview) {
    auto accepted = editorial::accept_lines(std::move(segments), seg ? seg->duration : 0);
    if (!accepted) return accepted.error();
    lines = std::move(accepted.value());
  }
  static const std::optional<json> kNoLines;
  // A competing request may change the segment between reading and writing; decide again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt > 0) seg = store_.segment_state(id);
    if (!seg) return not_found("Segment not found");
    auto decision = editorial::decide(action, seg->hold, editor);
    if (!decision) return decision.error();
    if (decision->stores_lines) {
      // The store decides again in the same statement, so a merge starting now is not missed.
      const auto d = store_.document_summary(seg->document_id);
      if (!d) return not_found("Segment not found");
      if (auto open = editorial::takes_lines(action, d->status); !open) return open.error();
    }
    if (decision->changes &&
        !store_.apply_hold(id, seg->hold, decision->after, decision->stores_lines ? lines : kNoLines))
      continue;
    lines.reset();
    auto now = store_.segment(id);
    if (!now) return not_found("Segment not found");
    return std::move(*now);
  }
  return conflict("The segment is changing under other requests; try again");
}

// Writes the exports named in `exports` from `lines`, all put in place together or none.
Result<void> EditorialDocuments::write_exports(const std::string& id, const json& exports,
                                               const std::vector<TranscriptLine>& lines) const {
  const fs::path dir = folder_of(id);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return storage_failure("Cannot create the export folder", ec);
  FileBatch batch;
  std::string why;
  for (const auto& [format, name] : exports.items()) {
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
// stored. When they cannot be, `before` is stored again, so the transcripts, the search
// index and the files all stay as they were before.
Result<void> EditorialDocuments::export_stored(const StoredTranscripts& before) {
  Result<void> written = Error{500, "The document is gone"};
  try {
    const auto files = store_.document_files(before.id);
    // The lines without their timed words, which no export writes.
    const auto lines = store_.transcript_lines(before.id);
    if (files && lines) written = write_exports(before.id, files->exports, *lines);
  } catch (const std::exception& e) {
    written = out_of_space_error(e).value_or(Error{500, std::string("Writing the exports failed: ") + e.what()});
  }
  if (!written) store_.put_back(before);
  return written;
}

Result<json> EditorialDocuments::merge(const std::string& id) {
  const auto turn = turns_.take(id, kMerging);
  if (!turn) return turn.error();
  switch (store_.begin_merge(id)) {
    case EditorialStore::MergeStart::Missing: return not_found("Document not found");
    case EditorialStore::MergeStart::Running: return conflict(kMerging);
    case EditorialStore::MergeStart::Complete:
      return conflict(
          "This document is merged already; merging it again would drop the edits brought in "
          "from a Word document. Download its files, or upload an edited Word document to "
          "change it");
    case EditorialStore::MergeStart::NotReady: {
      const auto d = store_.document_summary(id);
      if (!d) return not_found("Document not found");
      if (d->total_segments == 0) return conflict("The document has no segments to merge yet");
      return conflict("Only " + std::to_string(d->reviewed_segments) + " of " + std::to_string(d->total_segments) +
                      " segments are reviewed: every segment must be reviewed before merging");
    }
    case EditorialStore::MergeStart::Started: break;
  }
  try {
    // What a merge that cannot write its files stores again; its segments' lines it leaves.
    const auto before = store_.stored_transcripts(id, false);
    const auto d = store_.document_summary(id);
    const auto placed = store_.transcript(id, TranscriptOf::Segments);
    if (!before || !d || !placed) {
      store_.abort_merge(id);
      return not_found("Document not found");
    }
    const auto [exports, captions] = export_names(*d);
    store_.finish_merge(id, placed->lines, exports, captions);
    if (const auto files = export_stored(*before); !files) {
      std::cerr << "editorial: " << log_text(d->name) << ": merge failed: " << log_text(files.error().detail) << '\n';
      return files.error();
    }
    std::cerr << "editorial: " << log_text(d->name) << ": merged " << placed->parts.size() << " segment(s) into "
              << placed->lines.size() << " line(s)\n";
    return exports;
  } catch (...) {
    store_.abort_merge(id);
    throw;
  }
}

Result<ImportedLines> EditorialDocuments::share_out(const std::vector<editorial::AlignedLine>& lines,
                                                    const DocumentPlacement& placed) {
  if (placed.parts.empty()) return conflict("The document has no segments to hold the edited lines");
  const auto offsets = placed.offsets();
  std::vector<std::vector<const editorial::AlignedLine*>> shares(placed.parts.size());
  for (const auto& l : lines) shares[editorial::segment_holding(l.start, l.end, offsets, placed.overlap)].push_back(&l);
  ImportedLines out;
  // Written line by line: the whole as one JSON value would take many times its text's size.
  auto append = [](std::string& text, const editorial::AlignedLine& l, double by) {
    text += text.size() > 1 ? "," : "";
    text += editorial::line_json(l, by).dump();
  };
  out.merged = "[";
  for (const auto& l : lines) append(out.merged, l, 0);
  out.merged += "]";
  for (std::size_t k = 0; k < shares.size(); ++k) {
    const auto& part = placed.parts[k];
    const std::string which = "part " + std::to_string(part.segment_index + 1);
    // Each share must be what an editor could save as the segment's lines, or that segment
    // could never be saved again.
    if (shares[k].size() > editorial::kMostSegmentLines)
      return Error{413, "The Word document has " + std::to_string(shares[k].size()) + " paragraphs in the time of " +
                            which + ": a part holds at most " + std::to_string(editorial::kMostSegmentLines) +
                            " lines"};
    std::string text = "[";
    for (const auto* l : shares[k]) {
      if (editorial::recording_time(l->end, -part.offset) > editorial::latest_line_end(part.duration) + 0.0005)
        return bad_request("A paragraph of the Word document (\"" + opening(l->text) + "\") runs far past the end of " +
                           which +
                           "'s recording: split it where that part ends and upload it again");
      append(text, *l, -part.offset);
    }
    out.segments.emplace_back(part.segment_id, text + "]");
  }
  return out;
}

Result<DocxImport> EditorialDocuments::import_docx(const std::string& id, const std::string& editor,
                                                   const std::optional<fs::path>& upload) {
  const auto turn = turns_.take(id, kImporting);
  if (!turn) return turn.error();
  const auto d = store_.document_files(id);
  if (!d) return not_found("Document not found");
  if (auto named = editorial::check_editor_name(editor); !named) return named.error();
  // As stored now, in their stored text: what a failed upload stores again, and the lines
  // the edited document is aligned with.
  const auto before = store_.stored_transcripts(id, true);
  if (!before) return not_found("Document not found");
  if (d->status != editorial::DocumentStatus::Complete || !before->merged)
    return conflict("Merge the document before uploading an edited Word document");
  if (!upload) return bad_request("No file was uploaded (form field \"file\")");
  auto [exports, captions] = export_names(*d);
  if (d->captions.contains("options")) captions["options"] = d->captions["options"];
  std::size_t imported = 0;
  {
    // Read, aligned and stored in a scope of their own: the exports are written from what
    // was stored, without these copies alive beside it.
    const auto placed = store_.placement(id);
    if (!placed) return not_found("Document not found");
    std::vector<editorial::AlignedLine> lines;
    {
      // The document's XML is let go, and the paragraphs counted, before the transcript is read.
      auto paragraphs = read_docx_paragraphs(*upload, kEditedDocxLimits);
      if (!paragraphs) return paragraphs.error();
      auto edited = editorial::lines_from_paragraphs(*paragraphs, "");
      paragraphs = std::vector<std::string>{};
      if (edited.empty()) return bad_request("The Word document holds no paragraphs with text");
      // More lines than all the parts together can hold is refused before the alignment;
      // how many each part gets is known only after it.
      if (edited.size() > editorial::kMostSegmentLines * std::max<std::size_t>(1, placed->parts.size()))
        return Error{413, "The Word document has " + std::to_string(edited.size()) + " paragraphs: the document's " +
                              std::to_string(placed->parts.size()) + " part(s) hold at most " +
                              std::to_string(editorial::kMostSegmentLines) + " lines each"};
      if (editorial::word_count(edited) > kMostEditedWords)
        return Error{413, "The Word document has too many words: at most " + std::to_string(kMostEditedWords) +
                              " can be imported"};
      const auto stored = editorial::timed_words_of_text(*before->merged);
      // Paragraphs before the first tag keep the speaker the transcript began with (a tag
      // never names nobody).
      for (auto& l : edited) {
        if (!l.speaker.empty()) break;
        l.speaker = stored.first_speaker.value_or("SPEAKER_00");
      }
      lines = editorial::align_lines(edited, stored.words);
    }
    auto shared = share_out(lines, *placed);
    if (!shared) return shared.error();
    imported = lines.size();
    lines.clear();
    lines.shrink_to_fit();
    if (!store_.replace_merged(id, *shared, *placed, exports, captions))
      return conflict("The document changed while the upload was read; upload it again");
  }
  if (const auto files = export_stored(*before); !files) return files.error();
  std::cerr << "editorial: " << log_text(d->name) << ": edited Word document imported (" << imported << " lines"
            << (editor.empty() ? "" : ", by " + log_text(editor)) << ")\n";
  return DocxImport{exports, imported};
}

Result<EditorialDocumentRecord> EditorialDocuments::merged_document(const std::string& id) {
  auto d = store_.document(id);
  if (!d) return not_found("Document not found");
  if (!d->merged) return conflict("The document has not been merged yet");
  return std::move(*d);
}

Result<CaptionsMade> EditorialDocuments::generate_captions(const std::string& id, const json& body) {
  auto d = merged_document(id);
  if (!d) return d.error();
  if (body.is_discarded()) return bad_request("The caption options must be a JSON object");
  auto options = caption_options(body);
  if (!options) return options.error();
  const auto lines = to_lines(*d->merged);
  const fs::path dir = folder_of(d->id);
  std::error_code ec;
  fs::create_directories(dir, ec);
  for (const auto& [name, data] : {std::pair{"captions.vtt", write_vtt(lines, {}, options->limits)},
                                   std::pair{"captions.srt", write_srt(lines, {}, options->limits)}})
    if (auto why = write_file_atomically(dir / name, data); !why.empty())
      return Error{500, "Writing the captions failed: " + why};
  const json captions = {{"vtt", "captions.vtt"}, {"srt", "captions.srt"}, {"options", options->to_json()}};
  store_.set_captions(d->id, captions);
  return CaptionsMade{d->name, split_into_cues(lines, options->limits).size(), *options};
}

Result<CaptionPreview> EditorialDocuments::preview_captions(const std::string& id) {
  auto d = merged_document(id);
  if (!d) return d.error();
  const auto options = stored_caption_options(*d);
  return CaptionPreview{split_into_cues(to_lines(*d->merged), options.limits), options};
}

}  // namespace quorvel
