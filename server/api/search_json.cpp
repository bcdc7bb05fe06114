/*
 * Turns a search hit into its JSON object; document_category is added only when the hit has a
 * category, so it is left out rather than sent as null.
 */
#include "api/search_json.h"

namespace quorvel {

nlohmann::json to_json(const SearchHitRecord& h) {
  nlohmann::json j = {{"document_id", h.document_id},
                      {"document_name", h.document_name},
                      {"segment_index", h.segment_index},
                      {"text", h.text},
                      {"speaker", h.speaker},
                      {"start", h.start},
                      {"end", h.end}};
  if (h.category) j["document_category"] = *h.category;
  return j;
}

}  // namespace quorvel
