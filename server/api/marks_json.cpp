/*
 * Builds the wire objects for index points and annotations, writing the category and annotation
 * type through to_text and copying every other field straight from the record.
 */
#include "api/marks_json.h"

namespace quorvel {

using json = nlohmann::json;

json to_json(const IndexPoint& p) {
  return {{"id", p.id},
          {"document_id", p.document_id},
          {"category", to_text(p.category)},
          {"label", p.label},
          {"video_timestamp", p.video_timestamp},
          {"created_by", p.created_by},
          {"created_at", p.created_at}};
}

json to_json(const Annotation& a) {
  return {{"id", a.id},
          {"document_id", a.document_id},
          {"editor_name", a.editor_name},
          {"annotation_type", to_text(a.annotation_type)},
          {"label", a.label},
          {"video_timestamp", a.video_timestamp},
          {"color", a.color},
          {"resolved", a.resolved},
          {"created_at", a.created_at}};
}

}  // namespace quorvel
