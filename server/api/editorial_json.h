#pragma once
// The wire form of editorial documents and segments; every "always" key is present.

#include <nlohmann/json.hpp>

#include "api/list_json.h"
#include "store/editorial_store.h"

namespace quorvel {

nlohmann::json to_json(const EditorialDocumentRecord& d);
nlohmann::json to_json(const EditorialSegmentRecord& s);

}  // namespace quorvel
