#pragma once
// The wire form of a job record.

#include <nlohmann/json.hpp>

#include "api/list_json.h"
#include "store/job_store.h"

namespace quorvel {

nlohmann::json to_json(const JobRecord& job);

}  // namespace quorvel
