#pragma once
// The wire form of index points and annotations.

#include <nlohmann/json.hpp>

#include "api/list_json.h"
#include "store/marks_store.h"

namespace quorvel {

nlohmann::json to_json(const IndexPoint& p);
nlohmann::json to_json(const Annotation& a);

}  // namespace quorvel
