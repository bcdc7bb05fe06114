#pragma once
// The wire form of editorial documents and segments; every "always" key is present.

#include <nlohmann/json.hpp>

#include "api/list_json.h"
#include "store/editorial_store.h"

namespace quorvel {

nlohmann::json to_json(const EditorialDocumentRecord& d);
nlohmann::json to_json(const EditorialSegmentRecord& s);

// The names api/editorial.cpp still calls these by; they go when it calls to_json.
inline nlohmann::json document_to_json(const EditorialDocumentRecord& d) { return to_json(d); }
inline nlohmann::json segment_to_json(const EditorialSegmentRecord& s) { return to_json(s); }

}  // namespace quorvel
