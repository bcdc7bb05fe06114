/*
 * Reads a document's segments from editorial_segments and places them on the whole recording's
 * timeline. Placement uses the merge's offset rule and the overlap stored in the watch
 * configuration. It then builds the transcript of record, either from the stored merged lines or
 * from the segments' lines merged afresh. placed_parts is the one reader behind document_parts,
 * document_placement and recording_transcript, so all of them see the same offsets. Every function
 * runs on the connection it is given.
 */
#include "store/document_transcript.h"

#include <functional>

#include <SQLiteCpp/Statement.h>

#include "config/watch_config.h"
#include "editorial/overlap_merge.h"
#include "store/editorial_store.h"

namespace quorvel {
namespace {

using json = nlohmann::json;

json parse_lines(const std::string& text, TimedWords words = TimedWords::Kept) {
  // Lines are objects in a list: their own keys are read at depth 2.
  static const json::parser_callback_t without_words = [](int depth, json::parse_event_t event, json& parsed) {
    // Returning false at a key event drops that member with its value. Only a line's own "words"
    // key is dropped; a "words" key nested deeper is kept.
    return !(depth == 2 && event == json::parse_event_t::key && parsed == "words");
  };
  // Parsed without exceptions: invalid text gives a discarded value, which fails is_array and
  // yields an empty list, as does valid JSON that is not a list.
  auto j = json::parse(text, words == TimedWords::Left ? without_words : nullptr, false);
  return j.is_array() ? j : json::array();
}

// The document's segments with their offsets; the lines are read only of the segments
// `wanted` names, as offsets depend on durations alone.
std::vector<DocumentPart> placed_parts(SQLite::Database& db, const std::string& document_id,
                                       const std::function<bool(int)>& wanted,
                                       std::vector<editorial::SegmentTranscript>& transcripts,
                                       TimedWords words = TimedWords::Kept) {
  SQLite::Statement q(db,
                      "SELECT id, segment_index, duration, transcript_json, video_state, video_path "
                      "FROM editorial_segments WHERE document_id = :d ORDER BY segment_index");
  q.bind(":d", document_id);
  std::vector<DocumentPart> out;
  while (q.executeStep()) {
    DocumentPart p;
    p.segment_id = q.getColumn("id").getString();
    p.segment_index = q.getColumn("segment_index").getInt();
    p.duration = q.getColumn("duration").getDouble();
    // Unknown video_state text reads as None, so the part is not playable.
    const auto video = from_text<VideoState>(q.getColumn("video_state").getString()).value_or(VideoState::None);
    p.playable = (video == VideoState::Original || video == VideoState::Ready) && !q.getColumn("video_path").isNull();
    transcripts.push_back(
        {p.duration,
         wanted(p.segment_index) ? parse_lines(q.getColumn("transcript_json").getString(), words) : json::array()});
    out.push_back(std::move(p));
  }
  // The overlap setting is read only when there are segments, so an unknown document or one
  // without segments costs no settings query.
  const auto offsets = editorial::segment_offsets(transcripts, out.empty() ? 0 : editorial_overlap(db));
  // Any part beyond the returned offsets keeps offset 0.
  for (std::size_t i = 0; i < out.size() && i < offsets.size(); ++i) out[i].offset = offsets[i];
  return out;
}

}  // namespace

double editorial_overlap(SQLite::Database& db) {
  SQLite::Statement q(db, "SELECT value FROM settings WHERE key = 'watch_config'");
  // With no stored watch configuration, the default overlap applies.
  if (!q.executeStep()) return WatchConfig{}.editorial_overlap_seconds;
  return watch_config_from_stored(json::parse(q.getColumn("value").getString(), nullptr, false))
      .editorial_overlap_seconds;
}

std::vector<DocumentPart> document_parts(SQLite::Database& db, const std::string& document_id) {
  std::vector<editorial::SegmentTranscript> transcripts;
  return placed_parts(db, document_id, [](int) { return false; }, transcripts);
}

std::vector<double> DocumentPlacement::offsets() const {
  std::vector<double> out;
  for (const auto& p : parts) out.push_back(p.offset);
  return out;
}

// Only the overlap, the segment ids and their offsets count, compared exactly. Durations, indexes
// and playability are left out.
bool DocumentPlacement::operator==(const DocumentPlacement& o) const {
  if (overlap != o.overlap || parts.size() != o.parts.size()) return false;
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (parts[i].segment_id != o.parts[i].segment_id || parts[i].offset != o.parts[i].offset) return false;
  return true;
}

DocumentPlacement document_placement(SQLite::Database& db, const std::string& document_id) {
  return {document_parts(db, document_id), editorial_overlap(db)};
}

std::optional<RecordingTranscript> recording_transcript(SQLite::Database& db, const std::string& document_id,
                                                        TranscriptOf of, TimedWords words) {
  RecordingTranscript out;
  {
    SQLite::Statement doc(db, "SELECT merged_json FROM editorial_documents WHERE id = :d");
    doc.bind(":d", document_id);
    if (!doc.executeStep()) return std::nullopt;
    // Segments ignores a stored merge; Record uses it only when merged_json is not NULL.
    out.merged = of == TranscriptOf::Record && !doc.getColumn("merged_json").isNull();
    if (out.merged) out.lines = parse_lines(doc.getColumn("merged_json").getString(), words);
  }
  if (out.merged) {
    // With stored merged lines, the parts are read only for their offsets, and no segment
    // transcript is parsed.
    out.parts = document_parts(db, document_id);
    return out;
  }
  std::vector<editorial::SegmentTranscript> transcripts;
  // Every segment is wanted here, since the merge needs all their lines.
  out.parts = placed_parts(db, document_id, [](int) { return true; }, transcripts, words);
  out.lines = editorial::merge_segments(transcripts, editorial_overlap(db));
  return out;
}

}  // namespace quorvel
