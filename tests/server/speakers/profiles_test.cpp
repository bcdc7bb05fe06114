/*
 * Checks speaker profiles built from voice embeddings: enrolment into variants, identification
 * against default and per-profile thresholds, feedback that moves later results, naming the labels
 * of a diarised meeting, and the JSON record. voice_of synthesises a one-voice recording through
 * meeting_synth, embeds it with label_embedding and caches the result. enrolled turns that
 * embedding into a one-sample profile. Tests that need exact geometry use direction vectors
 * instead of audio, so cosines can be worked out by hand. The audio-based tests need flite and
 * sox, and voice_of throws without them.
 */
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "meeting_synth.h"
#include "speakers/diarize.h"
#include "speakers/profiles.h"
#include "speakers/recognition.h"

namespace quorvel {
namespace {

using testing::build_meeting;
using testing::kSentences;
using testing::kVoices;
using testing::Meeting;
using testing::single_label_lines;
using testing::Utterance;
using testing::voice_cache;

// One voice reading sentences [first, first + count): a recording of its own.
Embedding voice_of(int voice, std::size_t first, std::size_t count = 5) {
  // The static cache lives for the whole test process and is keyed by voice, first sentence and
  // count, so each recording is synthesised and embedded once and then shared across tests.
  static std::map<std::tuple<int, std::size_t, std::size_t>, Embedding> cache;
  const auto key = std::make_tuple(voice, first, count);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::vector<Utterance> script;
  for (std::size_t i = 0; i < count; ++i) script.push_back({voice, kSentences[(first + i) % kSentences.size()]});
  // The seed depends on first and voice; for example voice 1 starting at sentence 12 gives seed
  // 373, so each recording differs but repeats between runs.
  const Meeting m = build_meeting(voice_cache(), script, 0.4, static_cast<unsigned>(first * 31 + voice));
  if (m.pcm.empty()) throw std::runtime_error("flite and sox are needed to build the recordings");
  // Every line of the recording is embedded under the one label "SPEAKER_00", giving one embedding
  // for the whole voice.
  const auto e = label_embedding(m.pcm, single_label_lines(m), "SPEAKER_00");
  if (!e) throw std::runtime_error("no embedding for voice " + kVoices[voice]);
  // emplace returns an iterator to the stored entry, and the embedding is returned by value from
  // it.
  return cache.emplace(key, *e).first->second;
}

// The profile id is "p" plus the voice index and the name comes from kVoices, so tests can check a
// match by name.
SpeakerProfile enrolled(int voice, std::size_t first = 0) {
  SpeakerProfile p;
  p.id = "p" + std::to_string(voice);
  p.name = kVoices[voice];
  enroll(p, voice_of(voice, first));
  return p;
}

class IdentifyAcrossRecordings : public ::testing::TestWithParam<int> {};

// Enrolled from one recording, recognised in another with other words; a profile
// set that lacks the voice recognises nobody.
TEST_P(IdentifyAcrossRecordings, MatchesTheSameVoiceOnly) {
  const int voice = GetParam();
  std::vector<SpeakerProfile> everyone, others;
  for (int v = 0; v < static_cast<int>(kVoices.size()); ++v) {
    everyone.push_back(enrolled(v));
    if (v != voice) others.push_back(enrolled(v));
  }
  // The probe is read from sentences 12 to 16, while enrolment used 0 to 4, so profile and probe
  // share no words.
  const Embedding probe = voice_of(voice, 12);
  const auto match = identify(everyone, probe);
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(everyone[match->index].name, kVoices[voice]);
  EXPECT_GE(match->similarity, kDefaultMatchThreshold);
  // Without the voice's own profile, no other voice reaches the default threshold.
  EXPECT_FALSE(identify(others, probe).has_value());
}

INSTANTIATE_TEST_SUITE_P(Voices, IdentifyAcrossRecordings, ::testing::Range(0, 4),
                         [](const auto& info) { return kVoices[info.param]; });

TEST(MatchSpeakers, NamesTheEnrolledSpeakerOfADiarisedMeeting) {
  // rms and slt take turns; only slt has a profile.
  std::vector<Utterance> script;
  // Voices 0 and 1 alternate, so lines at odd indices belong to voice 1.
  for (int i = 0; i < 6; ++i) script.push_back({i % 2, kSentences[18 + i]});
  const Meeting m = build_meeting(voice_cache(), script, 0.5, 40);
  ASSERT_FALSE(m.pcm.empty());
  const DiarizationResult d = diarize(m.pcm, m.spans, {});
  ASSERT_EQ(d.labels.size(), 2u);
  // The lines first carry a single label; label_lines then gives each line its diarised speaker.
  std::vector<TranscriptLine> lines = single_label_lines(m);
  label_lines(lines, d);
  ASSERT_EQ(speaker_embeddings(m.pcm, lines).size(), 2u);

  // Only voice 1 is enrolled, so exactly one label should be matched; the result maps each label
  // to a profile name.
  const auto matches = recognise_speakers(m.pcm, lines, {enrolled(1)});
  ASSERT_EQ(matches.size(), 1u);
  // The matched label is the one on slt's lines (the odd utterances).
  EXPECT_EQ(matches.begin()->first, lines[1].speaker);
  EXPECT_EQ(matches.begin()->second, "slt");
  EXPECT_NE(lines[0].speaker, lines[1].speaker);
}

// A line of over a minute (an edited transcript's) is embedded a piece at a time: the
// voice comes out as from the recording's short lines, and still tells it from another.
TEST(LabelEmbedding, ALineLongerThanAMinuteKeepsTheVoice) {
  std::vector<Utterance> script;
  for (std::size_t i = 0; i < 24; ++i) script.push_back({0, kSentences[i % kSentences.size()]});
  const Meeting m = build_meeting(voice_cache(), script, 0.4, 11);
  // The 24 sentences must exceed 70 s so that the single line below runs past a minute.
  ASSERT_GT(static_cast<double>(m.pcm.size()) / kSpeakerSampleRate, 70.0);
  const auto short_lines = label_embedding(m.pcm, single_label_lines(m), "SPEAKER_00");
  const std::vector<TranscriptLine> whole{
      {0, static_cast<double>(m.pcm.size()) / kSpeakerSampleRate, "SPEAKER_00", "words"}};
  const auto long_line = label_embedding(m.pcm, whole, "SPEAKER_00");
  ASSERT_TRUE(short_lines && long_line);
  const double same = cosine_similarity(*short_lines, *long_line);
  EXPECT_GT(same, 0.99);
  // The long line must resemble another voice at least 0.1 less than it resembles its own short
  // lines.
  EXPECT_GT(same, cosine_similarity(*long_line, voice_of(1, 0)) + 0.1);
}

TEST(MatchSpeakers, AProfileNamesOneSpeakerAtMost) {
  // Two labels of one voice (as an over-split diarization gives): only the closer one is named.
  const std::map<std::string, Embedding> voices{{"SPEAKER_00", voice_of(0, 12)}, {"SPEAKER_01", voice_of(0, 6)}};
  const SpeakerProfile p = enrolled(0);
  const auto matches = match_speakers({p}, voices);
  ASSERT_EQ(matches.size(), 1u);
  // The expected label is worked out from profile_similarity rather than fixed; on a tie
  // SPEAKER_00 is expected.
  const std::string expected =
      profile_similarity(p, voices.at("SPEAKER_00")) >= profile_similarity(p, voices.at("SPEAKER_01")) ? "SPEAKER_00"
                                                                                                       : "SPEAKER_01";
  EXPECT_EQ(matches.begin()->first, expected);
}

// matched_before and matched_after give whether identify finds the probe before and after
// apply_feedback applies the verdict.
struct FeedbackCase {
  std::string name;
  double default_threshold;
  int probe_voice;
  bool correct;
  bool matched_before, matched_after;
};

void PrintTo(const FeedbackCase& c, std::ostream* os) { *os << c.name; }

class Feedback : public ::testing::TestWithParam<FeedbackCase> {};

TEST_P(Feedback, ChangesTheNextIdentification) {
  const auto& c = GetParam();
  ProfileTuning tuning;
  tuning.default_threshold = c.default_threshold;
  std::vector<SpeakerProfile> profiles{enrolled(0)};  // rms
  const Embedding probe = voice_of(c.probe_voice, 12);
  // This is an ASSERT because the case only means something if the starting result is as expected.
  ASSERT_EQ(identify(profiles, probe, tuning).has_value(), c.matched_before);

  apply_feedback(profiles[0], probe, c.correct, tuning);
  EXPECT_EQ(identify(profiles, probe, tuning).has_value(), c.matched_after);
  // The owner's voice in a third recording is still recognised, whatever the verdict.
  EXPECT_TRUE(identify(profiles, voice_of(0, 6), tuning).has_value() || c.default_threshold > 0.99);
}

// A threshold of 0.3 lets voice 1 match rms until it is rejected; 0.9999 stops rms matching itself
// until a confirmation teaches the probe.
INSTANTIATE_TEST_SUITE_P(Verdicts, Feedback,
                         ::testing::Values(FeedbackCase{"wrong_match_rejected", 0.3, 1, false, true, false},
                                           FeedbackCase{"missed_match_learned", 0.9999, 0, true, false, true},
                                           FeedbackCase{"confirmed_match_stays", kDefaultMatchThreshold, 0, true, true,
                                                        true}),
                         [](const auto& info) { return info.param.name; });

// A unit vector along `axis` tilted by `angle` radians towards axis + 1.
Embedding direction(int axis, double angle) {
  // The tilt is written to axis + 1, so axis must stay below kEmbeddingSize - 1.
  Embedding e(kEmbeddingSize, 0.0f);
  e[axis] = static_cast<float>(std::cos(angle));
  e[axis + 1] = static_cast<float>(std::sin(angle));
  return e;
}

TEST(Feedback, ConfirmationUndoesAnEarlierRejection) {
  ProfileTuning tuning;
  tuning.default_threshold = 0.3;
  SpeakerProfile p;
  enroll(p, direction(0, 0.0), tuning);
  const Embedding voice = direction(0, 0.5);  // cos 0.88
  ASSERT_TRUE(identify({p}, voice, tuning).has_value());
  // Rejection sets threshold_override, since the voice stops matching while the centroid is
  // unchanged. The later confirmation enrols the voice as a second sample.
  apply_feedback(p, voice, false, tuning);
  ASSERT_FALSE(identify({p}, voice, tuning).has_value());
  ASSERT_TRUE(p.threshold_override.has_value());
  apply_feedback(p, voice, true, tuning);
  EXPECT_TRUE(identify({p}, voice, tuning).has_value());
  EXPECT_EQ(p.sample_count, 2);
}

TEST(Feedback, RejectionMovesTheNearestVariantAway) {
  SpeakerProfile p;
  enroll(p, direction(0, 0.0));
  // The two variants are orthogonal; `other` has a cosine of about 0.825 to variant 1 and 0 to
  // variant 0, so only variant 1 should move.
  enroll(p, direction(10, 0.0));
  const Embedding other = direction(10, 0.6);
  const double before = profile_similarity(p, other);
  const Embedding untouched = p.variants[0].centroid;
  apply_feedback(p, other, false);
  EXPECT_LT(cosine_similarity(p.variants[1].centroid, other), before);
  EXPECT_EQ(p.variants[0].centroid, untouched);
  EXPECT_EQ(p.sample_count, 2);  // a rejection teaches no sample
}

TEST(Enroll, CloseSamplesRefineAVariantAndFarOnesStartANewOne) {
  ProfileTuning tuning;
  tuning.max_variants = 2;
  SpeakerProfile p;
  enroll(p, direction(0, 0.0), tuning);
  // The mean of the vectors at angles 0 and 0.2 points along angle 0.1, which is what the check
  // below expects of the variant centroid.
  enroll(p, direction(0, 0.2), tuning);  // cos 0.98: same variant
  EXPECT_EQ(p.sample_count, 2);
  ASSERT_EQ(p.sub_centroid_count(), 1);
  EXPECT_EQ(p.variants[0].samples, 2);
  EXPECT_NEAR(cosine_similarity(p.variants[0].centroid, direction(0, 0.1)), 1.0, 1e-5);  // the running mean

  enroll(p, direction(10, 0.0), tuning);  // orthogonal: a second variant
  EXPECT_EQ(p.sub_centroid_count(), 2);
  // At the cap, the sample is added to the nearest variant instead, which is variant 1, so it
  // reaches two samples.
  enroll(p, direction(10, 0.6), tuning);  // far enough for a variant of its own, but at the cap
  EXPECT_EQ(p.sub_centroid_count(), 2);
  EXPECT_EQ(p.sample_count, 4);
  EXPECT_EQ(p.variants[0].samples, 2);
  EXPECT_EQ(p.variants[1].samples, 2);
  // Identification takes the best variant, not the mean of all of them.
  EXPECT_NEAR(profile_similarity(p, direction(0, 0.1)), 1.0, 1e-5);
}

// A length of 5 and a single NaN are each refused, and neither refused call counts a sample.
TEST(Enroll, RefusesAnEmbeddingOfTheWrongShape) {
  SpeakerProfile p;
  EXPECT_THROW(enroll(p, Embedding(5, 0.1f)), std::invalid_argument);
  Embedding bad = direction(0, 0);
  bad[3] = std::nanf("");
  EXPECT_THROW(enroll(p, bad), std::invalid_argument);
  EXPECT_EQ(p.sample_count, 0);
}

TEST(Identify, UsesTheProfilesOwnThresholdOverTheDefault) {
  SpeakerProfile strict, lenient;
  strict.name = "strict";
  lenient.name = "lenient";
  enroll(strict, direction(0, 0.0));
  enroll(lenient, direction(0, 0.0));
  strict.threshold_override = 0.99;
  lenient.threshold_override = 0.5;
  // A cosine of about 0.88 is below strict's 0.99 but above lenient's 0.5, so index 1 matches; an
  // empty profile list gives no match.
  const auto match = identify({strict, lenient}, direction(0, 0.5));  // cos 0.88
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->index, 1u);
  EXPECT_FALSE(identify({strict}, direction(0, 0.5)).has_value());
  EXPECT_FALSE(identify({}, direction(0, 0.5)).has_value());
}

TEST(ProfileJson, RoundTripsEverything) {
  SpeakerProfile p;
  p.id = "7";
  p.name = "Alice";
  enroll(p, direction(0, 0.0));
  enroll(p, direction(10, 0.0));
  p.threshold_override = 0.8;
  p.updated_at = "2026-12-16T10:00:00Z";
  // The record is dumped to text and parsed back, so the test covers serialisation as well as the
  // JSON tree; the centroid must come back exactly equal.
  const SpeakerProfile back = profile_from_json(nlohmann::json::parse(profile_to_json(p).dump()));
  EXPECT_EQ(back.id, "7");
  EXPECT_EQ(back.name, "Alice");
  EXPECT_EQ(back.sample_count, 2);
  ASSERT_EQ(back.sub_centroid_count(), 2);
  EXPECT_EQ(back.variants[1].centroid, p.variants[1].centroid);
  EXPECT_EQ(back.threshold_override, 0.8);
  EXPECT_EQ(back.updated_at, p.updated_at);

  // A reset override must come back absent.
  p.threshold_override.reset();
  EXPECT_FALSE(profile_from_json(profile_to_json(p)).threshold_override.has_value());
}

class ProfileJsonRejects : public ::testing::TestWithParam<std::string> {};

TEST_P(ProfileJsonRejects, ARecordOfTheWrongShape) {
  EXPECT_THROW(profile_from_json(nlohmann::json::parse(GetParam())), std::invalid_argument);
}

// In order, the records have no id, a string sample_count, a two-value centroid, a variant with no
// centroid, a string threshold_override, and an array in place of an object.
INSTANTIATE_TEST_SUITE_P(
    Records, ProfileJsonRejects,
    ::testing::Values(
        R"({"name":"a","sample_count":1,"variants":[],"threshold_override":null})",
        R"({"id":"1","name":"a","sample_count":"1","variants":[],"threshold_override":null})",
        R"({"id":"1","name":"a","sample_count":1,"variants":[{"centroid":[1,2],"samples":1}],"threshold_override":null})",
        R"({"id":"1","name":"a","sample_count":1,"variants":[{"samples":1}],"threshold_override":null})",
        R"({"id":"1","name":"a","sample_count":1,"variants":[],"threshold_override":"high"})", R"([1,2,3])"));

}  // namespace
}  // namespace quorvel
