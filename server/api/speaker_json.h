#pragma once
// The wire form of a voice profile: id, name, sample_count, sub_centroid_count,
// threshold_override (number or null), updated_at. Its variants stay on the server.

#include <nlohmann/json.hpp>

#include "api/list_json.h"
#include "speakers/profiles.h"

namespace quorvel {

nlohmann::json to_json(const SpeakerProfile& profile);

}  // namespace quorvel
