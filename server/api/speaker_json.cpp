/*
 * Builds the wire JSON of a voice profile; a missing threshold_override becomes JSON null, and
 * sub_centroid_count comes from the profile's own method.
 */
#include "api/speaker_json.h"

namespace quorvel {

nlohmann::json to_json(const SpeakerProfile& profile) {
  return {{"id", profile.id},
          {"name", profile.name},
          {"sample_count", profile.sample_count},
          {"sub_centroid_count", profile.sub_centroid_count()},
          {"threshold_override",
           profile.threshold_override ? nlohmann::json(*profile.threshold_override) : nlohmann::json()},
          {"updated_at", profile.updated_at}};
}

}  // namespace quorvel
