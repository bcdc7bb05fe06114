#pragma once
// The wire form of a transcript search hit.

#include <nlohmann/json.hpp>

#include "api/list_json.h"
#include "store/search_store.h"

namespace quorvel {

nlohmann::json to_json(const SearchHitRecord& hit);

}  // namespace quorvel
