#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "speakers/features.h"

namespace quorvel {

// The similarity above which a voice counts as a profile's, unless the profile has a
// threshold of its own. Chosen between the same-voice and other-voice similarities
// of embeddings from separate recordings.
inline constexpr double kDefaultMatchThreshold = 0.85;

// One variant of a voice: the running mean of the samples that fell close to it.
struct VoiceVariant {
  Embedding centroid;
  int samples = 0;
};

// A learned voice. Persistence is the store's business; this is the maths.
struct SpeakerProfile {
  std::string id, name;
  int sample_count = 0;
  std::vector<VoiceVariant> variants;
  std::optional<double> threshold_override;
  std::string updated_at;  // ISO 8601, set by whoever stores the change
  int sub_centroid_count() const { return static_cast<int>(variants.size()); }
};

struct ProfileTuning {
  double default_threshold = kDefaultMatchThreshold;
  double variant_similarity = 0.90;  // a closer sample refines a variant, a farther one starts a new one
  int max_variants = 5;
  double feedback_rate = 0.3;     // how far feedback moves a variant
  double feedback_margin = 0.02;  // how far past a wrongly matched voice the threshold is raised
  double max_threshold = 0.98;    // feedback never raises a threshold past this
};

// Adds one sample (the mean embedding of one speaker in one job).
void enroll(SpeakerProfile& profile, const Embedding& sample, const ProfileTuning& tuning = {});

// Best similarity between a voice and any of the profile's variants (-1 without variants).
double profile_similarity(const SpeakerProfile& profile, const Embedding& voice);
double match_threshold(const SpeakerProfile& profile, const ProfileTuning& tuning = {});

struct ProfileMatch {
  std::size_t index = 0;  // into the profile list
  double similarity = 0;
};

// The profile most similar to the voice, when that similarity reaches its threshold.
std::optional<ProfileMatch> identify(const std::vector<SpeakerProfile>& profiles, const Embedding& voice,
                                     const ProfileTuning& tuning = {});

// Matches a job's speakers (label -> embedding) to profiles: label -> profile name.
// Best pairs first; a profile names at most one speaker of a job.
std::map<std::string, std::string> match_speakers(const std::vector<SpeakerProfile>& profiles,
                                                  const std::map<std::string, Embedding>& voices,
                                                  const ProfileTuning& tuning = {});

// A user's verdict on whether `voice` is this profile's. Correct: the voice is learned
// so that it matches from now on. Not correct: the closest variant moves away from
// it and the profile's threshold rises past it, so it no longer matches.
void apply_feedback(SpeakerProfile& profile, const Embedding& voice, bool correct, const ProfileTuning& tuning = {});

// The whole profile, variants included, for storage. profile_from_json throws
// std::invalid_argument on a record of the wrong shape.
nlohmann::json profile_to_json(const SpeakerProfile& profile);
SpeakerProfile profile_from_json(const nlohmann::json& json);

}  // namespace quorvel
