/*
 * Learns and matches voice profiles. Each profile holds up to max_variants centroids, and a
 * voice's similarity to a profile is its best cosine similarity to any of them. enroll and
 * apply_feedback change centroids and thresholds in place. identify and match_speakers compare
 * voices with each profile's own threshold, falling back to the tuning default. Profiles are
 * written to and read from JSON, and the size of every centroid is checked on load.
 */
#include "speakers/profiles.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quorvel {
namespace {

void normalise(Embedding& e) {
  double n = 0;
  for (float v : e) n += static_cast<double>(v) * v;
  n = std::sqrt(n);
  // A near-zero vector is left as it is instead of being divided into NaNs.
  if (n < 1e-12) return;
  for (float& v : e) v = static_cast<float>(v / n);
}

// Index of the variant closest to the voice, or variants.size() when there is none.
std::size_t nearest_variant(const SpeakerProfile& profile, const Embedding& voice, double& similarity) {
  // With no variants the index stays variants.size() and the similarity stays -1. With equal
  // similarities the earliest variant is kept, because the comparison is strict.
  std::size_t best = profile.variants.size();
  similarity = -1;
  for (std::size_t i = 0; i < profile.variants.size(); ++i) {
    const double s = cosine_similarity(profile.variants[i].centroid, voice);
    if (s > similarity) similarity = s, best = i;
  }
  return best;
}

// Only embeddings of the library's length with all values finite are accepted. Anything else would
// make the cosine comparisons meaningless.
bool usable(const Embedding& e) {
  return e.size() == static_cast<std::size_t>(kEmbeddingSize) &&
         std::all_of(e.begin(), e.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

void enroll(SpeakerProfile& profile, const Embedding& sample, const ProfileTuning& tuning) {
  if (!usable(sample)) throw std::invalid_argument("speaker embedding has the wrong size");
  double sim = 0;
  const std::size_t nearest = nearest_variant(profile, sample, sim);
  // Every accepted sample is counted, whether it refines a variant or starts a new one.
  ++profile.sample_count;
  // A sample starts a new variant when the profile has none yet, or when it is far from all of
  // them and room remains. Once max_variants is reached, even a distant sample refines its nearest
  // variant.
  if (nearest == profile.variants.size() ||
      (sim < tuning.variant_similarity && profile.sub_centroid_count() < tuning.max_variants)) {
    Embedding c = sample;
    normalise(c);
    profile.variants.push_back({std::move(c), 1});
    return;
  }
  VoiceVariant& v = profile.variants[nearest];
  // This is an incremental running mean: a variant built from 3 samples moves a quarter of the way
  // toward the fourth, then is renormalised.
  const float w = 1.0f / static_cast<float>(v.samples + 1);
  for (std::size_t i = 0; i < v.centroid.size(); ++i) v.centroid[i] += w * (sample[i] - v.centroid[i]);
  normalise(v.centroid);
  ++v.samples;
}

double profile_similarity(const SpeakerProfile& profile, const Embedding& voice) {
  double sim = -1;
  nearest_variant(profile, voice, sim);
  return sim;
}

double match_threshold(const SpeakerProfile& profile, const ProfileTuning& tuning) {
  return profile.threshold_override.value_or(tuning.default_threshold);
}

std::optional<ProfileMatch> identify(const std::vector<SpeakerProfile>& profiles, const Embedding& voice,
                                     const ProfileTuning& tuning) {
  std::optional<ProfileMatch> best;
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    const double sim = profile_similarity(profiles[i], voice);
    // Each profile is judged against its own threshold, so a profile with a raised threshold can
    // lose to one that is less similar.
    if (sim < match_threshold(profiles[i], tuning)) continue;
    // On equal similarity the earlier profile wins, because the comparison is strict.
    if (!best || sim > best->similarity) best = ProfileMatch{i, sim};
  }
  return best;
}

std::map<std::string, std::string> match_speakers(const std::vector<SpeakerProfile>& profiles,
                                                  const std::map<std::string, Embedding>& voices,
                                                  const ProfileTuning& tuning) {
  struct Pair {
    double sim;
    std::string label;
    std::size_t profile;
  };
  std::vector<Pair> pairs;
  for (const auto& [label, voice] : voices) {
    for (std::size_t i = 0; i < profiles.size(); ++i) {
      const double sim = profile_similarity(profiles[i], voice);
      if (sim >= match_threshold(profiles[i], tuning)) pairs.push_back({sim, label, i});
    }
  }
  // A greedy one-to-one assignment, best similarity first. On ties, stable_sort keeps label order,
  // then profile order. For example, with A–P0 0.95, B–P0 0.92 and B–P1 0.88, A takes P0 and B
  // falls back to P1.
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.sim > b.sim; });
  std::map<std::string, std::string> out;
  std::vector<char> taken(profiles.size(), 0);
  // A pair is skipped once its profile or its label is already used, so each label gets at most
  // one name and each profile names at most one label.
  for (const auto& p : pairs) {
    if (taken[p.profile] || out.contains(p.label)) continue;
    taken[p.profile] = 1;
    out.emplace(p.label, profiles[p.profile].name);
  }
  return out;
}

void apply_feedback(SpeakerProfile& profile, const Embedding& voice, bool correct, const ProfileTuning& tuning) {
  if (!usable(voice)) throw std::invalid_argument("speaker embedding has the wrong size");
  if (correct) {
    enroll(profile, voice, tuning);
    // A threshold (raised by an earlier rejection, or the default) must not shut out
    // a voice the user has confirmed.
    const double sim = profile_similarity(profile, voice);
    // A confirmed voice still below the threshold lowers the override to just under its
    // similarity, floored at 0. For example, 0.83 with a margin of 0.02 gives 0.81.
    if (sim < match_threshold(profile, tuning))
      profile.threshold_override = std::max(0.0, sim - tuning.feedback_margin);
    return;
  }
  double sim = 0;
  const std::size_t nearest = nearest_variant(profile, voice, sim);
  // A profile without variants has nothing to move, so a rejection leaves it unchanged.
  if (nearest == profile.variants.size()) return;
  Embedding& c = profile.variants[nearest].centroid;
  // Each centroid component is pushed away from the rejected voice by 30% of their difference,
  // then the centroid is renormalised.
  for (std::size_t i = 0; i < c.size(); ++i) c[i] += static_cast<float>(tuning.feedback_rate) * (c[i] - voice[i]);
  normalise(c);
  const double after = profile_similarity(profile, voice);
  // The threshold only ever rises here, to just above the voice's new similarity and capped at
  // max_threshold. For example, 0.90 after the move gives 0.92, if that is above the current
  // threshold.
  const double raised = std::min(tuning.max_threshold, after + tuning.feedback_margin);
  if (raised > match_threshold(profile, tuning)) profile.threshold_override = raised;
}

nlohmann::json profile_to_json(const SpeakerProfile& profile) {
  nlohmann::json variants = nlohmann::json::array();
  for (const auto& v : profile.variants) variants.push_back({{"centroid", v.centroid}, {"samples", v.samples}});
  return {{"id", profile.id},
          {"name", profile.name},
          {"sample_count", profile.sample_count},
          {"variants", std::move(variants)},
          {"threshold_override",
           profile.threshold_override ? nlohmann::json(*profile.threshold_override) : nlohmann::json()},
          {"updated_at", profile.updated_at}};
}

SpeakerProfile profile_from_json(const nlohmann::json& json) {
  try {
    SpeakerProfile p;
    p.id = json.at("id").get<std::string>();
    p.name = json.at("name").get<std::string>();
    p.sample_count = json.at("sample_count").get<int>();
    for (const auto& v : json.at("variants")) {
      VoiceVariant variant{v.at("centroid").get<Embedding>(), v.at("samples").get<int>()};
      // A wrong-sized or non-finite centroid is rejected as std::invalid_argument directly. It is
      // not a JSON exception, so the catch below lets it through unchanged.
      if (!usable(variant.centroid)) throw std::invalid_argument("voice variant has the wrong size");
      p.variants.push_back(std::move(variant));
    }
    const auto& t = json.at("threshold_override");
    if (!t.is_null()) p.threshold_override = t.get<double>();
    // updated_at may be missing from a record, in which case it reads as an empty string.
    p.updated_at = json.value("updated_at", std::string());
    return p;
  } catch (const nlohmann::json::exception& e) {
    throw std::invalid_argument(std::string("not a speaker profile record: ") + e.what());
  }
}

}  // namespace quorvel
