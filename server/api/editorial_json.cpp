/*
 * Turns editorial document and segment records into the JSON objects the API sends. Enums go out
 * as their text form, and every optional string becomes either its value or an explicit null, so
 * each key is present. A segment's has_video flag and a fallback empty transcript list are worked
 * out here rather than stored.
 */
#include "api/editorial_json.h"

namespace quorvel {
namespace {

using json = nlohmann::json;

json opt_json(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

}  // namespace

json to_json(const EditorialDocumentRecord& d) {
  return {{"id", d.id},
          {"name", d.name},
          {"status", to_text(d.status)},
          {"total_segments", d.total_segments},
          {"reviewed_segments", d.reviewed_segments},
          {"created_at", d.created_at},
          {"updated_at", d.updated_at},
          {"completed_at", opt_json(d.completed_at)}};
}

json to_json(const EditorialSegmentRecord& s) {
  // A segment counts as playable only when its video is the original upload or a finished one;
  // every other video state reports has_video false.
  const bool playable = s.video == VideoState::Original || s.video == VideoState::Ready;
  return {{"id", s.id},
          {"document_id", s.document_id},
          {"segment_index", s.segment_index},
          {"original_filename", s.original_filename},
          {"status", to_text(s.hold.status)},
          {"claimed_by", opt_json(s.hold.claimed_by)},
          {"reviewed_by", opt_json(s.hold.reviewed_by)},
          {"has_video", playable},
          {"video_state", to_text(s.video)},
          {"duration", s.duration},
          {"error", opt_json(s.error)},
          {"transcript_segments", s.transcript.is_array() ? s.transcript : json::array()},
          {"updated_at", s.updated_at}};
}

}  // namespace quorvel
