/*
 * Checks the clustering and labelling steps in diarize.h on small inputs whose answers can be
 * worked out by hand. It covers cluster_embeddings on noisy unit vectors, smooth_speaker_steps on
 * sequences of per-step speaker ids, lines_from_words and label_lines fitting timed words and
 * lines to speaker turns, and speaker_label formatting. Each parameterised suite pairs a case
 * struct with a PrintTo overload, and names each instantiation by the case's name, so failures
 * report that name. Expected ids follow first-appearance numbering: the first group met is 0, the
 * next new one is 1, and so on.
 */
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "speakers/diarize.h"

namespace quorvel {
namespace {

// A unit vector near `axis` (mixed with `lean` of `other`), with a little noise.
Embedding around(int axis, int other, double lean, std::mt19937& rng) {
  // The noise is small next to the 1.0 on the axis, so points of one group stay close to one
  // another and far from other groups.
  std::normal_distribution<double> noise(0.0, 0.03);
  Embedding e(kEmbeddingSize);
  double n = 0;
  for (int d = 0; d < kEmbeddingSize; ++d) {
    double v = noise(rng);
    // When axis equals other, as in around(0, 0, 0, rng), both additions land on the same
    // dimension; a lean of 0 adds nothing.
    if (d == axis) v += 1.0;
    if (d == other) v += lean;
    e[d] = static_cast<float>(v);
    n += v * v;
  }
  // n sums the squares of the unrounded doubles, so dividing by its root gives each vector unit
  // length.
  for (auto& v : e) v = static_cast<float>(v / std::sqrt(n));
  return e;
}

// clusters left as nullopt makes cluster_embeddings estimate the count itself; expected holds one
// id per point in input order.
struct ClusterCase {
  std::string name;
  std::optional<int> clusters;
  std::vector<int> expected;
};

void PrintTo(const ClusterCase& c, std::ostream* os) { *os << c.name; }

class ClusterEmbeddings : public ::testing::TestWithParam<ClusterCase> {};

// Groups in order of appearance: A (axis 0), B (axis 1), A again, C (axis 0 leaning
// strongly to 2, so closer to A than B is), B again.
TEST_P(ClusterEmbeddings, FindsTheGroups) {
  // A fixed seed makes the noise, and so the expected ids, the same on every run.
  std::mt19937 rng(4);
  std::vector<Embedding> points;
  for (int i = 0; i < 4; ++i) points.push_back(around(0, 0, 0, rng));
  for (int i = 0; i < 4; ++i) points.push_back(around(1, 1, 0, rng));
  for (int i = 0; i < 2; ++i) points.push_back(around(0, 0, 0, rng));
  // C points along (0.9 on axis 0, 1 on axis 2), normalised by about 1.345, so its cosine to A is
  // about 0.67 and to B about 0; merging with two clusters therefore sends it to A.
  for (int i = 0; i < 3; ++i) points.push_back(around(2, 0, 0.9, rng));
  for (int i = 0; i < 2; ++i) points.push_back(around(1, 1, 0, rng));
  // The same 0.22 threshold is passed in every case; only the requested cluster count changes.
  EXPECT_EQ(cluster_embeddings(points, GetParam().clusters, 0.22), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClusterEmbeddings,
    ::testing::Values(ClusterCase{"count_estimated", std::nullopt, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 2, 2, 2, 1, 1}},
                      ClusterCase{"count_given", 3, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 2, 2, 2, 1, 1}},
                      ClusterCase{"fewer_than_found_merges_nearest", 2, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1}},
                      ClusterCase{"one", 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                      ClusterCase{"more_than_points", 40, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}}),
    [](const auto& info) { return info.param.name; });

// The groups lie at angles 0 to 0.07 and 1.8 to 1.87 radians; the bridge fills the gap at 0.3,
// 0.6, 0.9, 1.2 and 1.5.
TEST(ClusterEmbeddings, AverageLinkageDoesNotChainThroughABridge) {
  // Two groups joined by a thin line of points, each close to the next. Linking by the
  // nearest pair would merge everything; the average distance keeps the groups apart.
  std::vector<Embedding> points;
  // Every point is a unit vector in the plane of dimensions 0 and 1, so the cosine between two
  // points is the cosine of their angle difference.
  const auto at = [](double angle) {
    Embedding e(kEmbeddingSize, 0.0f);
    e[0] = static_cast<float>(std::cos(angle));
    e[1] = static_cast<float>(std::sin(angle));
    return e;
  };
  for (int i = 0; i < 8; ++i) points.push_back(at(0.0 + 0.01 * i));
  for (int i = 1; i <= 5; ++i) points.push_back(at(0.3 * i));  // bridge, steps well under the threshold's angle
  for (int i = 0; i < 8; ++i) points.push_back(at(1.8 + 0.01 * i));
  const auto ids = cluster_embeddings(points, std::nullopt, 0.22);
  // Only the two ends are compared, so the test holds however the bridge points themselves are
  // grouped.
  EXPECT_NE(ids.front(), ids.back());
}

// reach and min_steps are passed straight to smooth_speaker_steps; in "majority_vote", reach 1
// turns the lone 1 at index 2, between two 0s, into 0.
struct SmoothCase {
  std::string name;
  std::vector<int> steps;
  std::size_t reach, min_steps;
  std::vector<int> expected;
};

// In "short_run_joins_the_longer_side" the lone 2 sits between three 0s and five 1s and becomes 1;
// in "a_short_chunk_keeps_its_speaker" the only run stays even though it is shorter than
// min_steps.
void PrintTo(const SmoothCase& c, std::ostream* os) { *os << c.name; }

class SmoothSpeakerSteps : public ::testing::TestWithParam<SmoothCase> {};

TEST_P(SmoothSpeakerSteps, RemovesFlickerAndKeepsTurns) {
  EXPECT_EQ(smooth_speaker_steps(GetParam().steps, GetParam().reach, GetParam().min_steps), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmoothSpeakerSteps,
    ::testing::Values(
        SmoothCase{"flicker_inside_a_turn", {0, 0, 0, 0, 1, 0, 0, 0, 0}, 0, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        SmoothCase{"majority_vote", {0, 0, 1, 0, 0, 1, 1, 1, 1, 1}, 1, 1, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1}},
        SmoothCase{"short_run_at_the_start", {1, 0, 0, 0, 0, 0}, 0, 2, {0, 0, 0, 0, 0, 0}},
        SmoothCase{"short_run_joins_the_longer_side", {0, 0, 0, 2, 1, 1, 1, 1, 1}, 0, 2, {0, 0, 0, 1, 1, 1, 1, 1, 1}},
        SmoothCase{"long_turns_stay", {0, 0, 0, 1, 1, 1}, 1, 3, {0, 0, 0, 1, 1, 1}},
        SmoothCase{"a_short_chunk_keeps_its_speaker", {1, 1}, 1, 5, {1, 1}}, SmoothCase{"empty", {}, 1, 3, {}}),
    [](const auto& info) { return info.param.name; });

TimedWord word(const std::string& text, double start, double end) { return {text, start, end}; }

// Three labels are always added, so turns may use speaker ids 0 to 2 whatever the turns are.
DiarizationResult turns(std::vector<SpeakerTurn> t) {
  DiarizationResult d;
  d.turns = std::move(t);
  for (int i = 0; i < 3; ++i) d.labels.push_back(speaker_label(i));
  return d;
}

struct LinesCase {
  std::string name;
  std::vector<std::vector<TimedWord>> chunks;
  std::vector<SpeakerTurn> turns;
  std::vector<TranscriptLine> expected;
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class LinesFromWords : public ::testing::TestWithParam<LinesCase> {};

// Times are compared with EXPECT_DOUBLE_EQ and each field is checked separately; SCOPED_TRACE adds
// the line index to any failure.
TEST_P(LinesFromWords, SplitsAndLabels) {
  const auto lines = lines_from_words(GetParam().chunks, turns(GetParam().turns));
  ASSERT_EQ(lines.size(), GetParam().expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(lines[i].start, GetParam().expected[i].start);
    EXPECT_DOUBLE_EQ(lines[i].end, GetParam().expected[i].end);
    EXPECT_EQ(lines[i].speaker, GetParam().expected[i].speaker);
    EXPECT_EQ(lines[i].text, GetParam().expected[i].text);
  }
}

// Turns are {start, end, speaker}. In the first case speaker 2 speaks first and so becomes
// SPEAKER_00. In the second, "two" (1.8 to 2.6) overlaps turn 0 by 0.2 s and turn 1 by 0.6 s, so
// it goes to speaker 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinesFromWords,
    ::testing::Values(LinesCase{"change_inside_a_chunk_splits_and_renumbers",
                                {{word("good", 0.1, 0.4), word("evening", 0.5, 1.0), word("thank", 2.2, 2.5),
                                  word("you", 2.6, 2.9)}},
                                {{0, 2, 2}, {2, 3, 1}},
                                {{0.1, 1.0, "SPEAKER_00", "good evening"}, {2.2, 2.9, "SPEAKER_01", "thank you"}}},
                      LinesCase{"a_word_across_the_change_goes_to_the_longer_share",
                                {{word("one", 0.0, 0.5), word("two", 1.8, 2.6), word("three", 2.7, 3.0)}},
                                {{0, 2, 0}, {2, 3, 1}},
                                {{0.0, 0.5, "SPEAKER_00", "one"}, {1.8, 3.0, "SPEAKER_01", "two three"}}},
                      LinesCase{"chunks_stay_apart_for_one_speaker",
                                {{word("first", 0.0, 0.5)}, {word("second", 1.0, 1.5)}},
                                {{0, 2, 0}},
                                {{0.0, 0.5, "SPEAKER_00", "first"}, {1.0, 1.5, "SPEAKER_00", "second"}}},
                      LinesCase{"a_word_outside_every_turn_takes_the_nearest",
                                {{word("early", 0.0, 0.3)}, {word("late", 9.0, 9.4)}},
                                {{1, 3, 1}, {4, 6, 0}},
                                {{0.0, 0.3, "SPEAKER_00", "early"}, {9.0, 9.4, "SPEAKER_01", "late"}}},
                      LinesCase{"empty_words_are_dropped",
                                {{word("", 0.0, 0.1), word("yes", 0.2, 0.4), word("", 0.5, 0.6)}, {}},
                                {{0, 1, 2}},
                                {{0.2, 0.4, "SPEAKER_00", "yes"}}}),
    [](const auto& info) { return info.param.name; });

TEST(LabelLines, EachLineTakesTheSpeakerCoveringMostOfIt) {
  std::vector<TranscriptLine> lines{
      {0.0, 3.0, "SPEAKER_00", "a"}, {3.0, 4.2, "SPEAKER_00", "b"}, {5.0, 6.0, "SPEAKER_00", "c"}};
  // Line a (0 to 3 s) has speaker 2 for 1 s and speaker 1 for 2 s, so it takes speaker 1, the
  // first speaker met, labelled SPEAKER_00. Line b takes speaker 1 as well, and line c takes
  // speaker 2 as SPEAKER_01.
  label_lines(lines, turns({{0, 1, 2}, {1, 4, 1}, {4, 6, 2}}));
  EXPECT_EQ(lines[0].speaker, "SPEAKER_00");  // turn 1 covers two of its three seconds
  EXPECT_EQ(lines[1].speaker, "SPEAKER_00");
  EXPECT_EQ(lines[2].speaker, "SPEAKER_01");
}

// Values from 0 to 12 show two-digit padding both below and at ten.
TEST(SpeakerLabel, IsZeroPadded) {
  EXPECT_EQ(speaker_label(0), "SPEAKER_00");
  EXPECT_EQ(speaker_label(7), "SPEAKER_07");
  EXPECT_EQ(speaker_label(12), "SPEAKER_12");
}

}  // namespace
}  // namespace quorvel
