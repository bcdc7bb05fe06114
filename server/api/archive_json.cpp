/*
 * Turns archive records into the JSON the public archive's routes send.
 */
#include "api/archive_json.h"

namespace quorvel {

using json = nlohmann::json;

json to_json(const TranscriptLine& l) {
  return {{"start", l.start}, {"end", l.end}, {"speaker", l.speaker}, {"text", l.text}};
}

json to_json(const DocumentPart& p, const std::string& meeting_id) {
  // The URL has the form of the archive's video route, which takes the meeting id and this part's
  // segment id.
  return {{"id", p.segment_id},
          {"video_url", "/api/archive/meetings/" + meeting_id + "/video/" + p.segment_id},
          {"segment_index", p.segment_index},
          {"offset", p.offset},
          {"duration", p.duration}};
}

json archive_hit_json(const SearchHitRecord& h) {
  // The public knows the meeting, not the folder its recording came in by.
  return {{"document_id", h.document_id},
          {"document_name", h.meeting_title.value_or(h.document_name)},
          {"text", h.text},
          {"speaker", h.speaker},
          {"start", h.start},
          {"end", h.end}};
}

}  // namespace quorvel
