/*
 * Tests detect_speech and waveform_peaks on synthetic 16 kHz signals built from tone and silence
 * pieces over a seeded noise floor, so every run sees the same samples. The parameterised cases
 * count the chunks and check that they are ordered, do not overlap, lie inside the signal and last
 * at most 25 s. The bounds tests pin the padding, the split point in long speech and reading from
 * a file block by block. The peak tests check the min/max pairs for each time step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "media/vad.h"
#include "media/waveform.h"
#include "temp_dir.h"

namespace quorvel {
namespace {

using testing::TempDir;

constexpr int kRate = 16000;

// Builds a signal from (seconds, amplitude) pieces: a 440 Hz tone, or silence at 0,
// over a constant noise floor.
std::vector<std::int16_t> signal(const std::vector<std::pair<double, double>>& pieces,
                                 double noise_amplitude = 0.0005) {
  std::vector<std::int16_t> pcm;
  // The fixed seed makes the noise, and so each expected count, the same on every run.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> noise(-noise_amplitude, noise_amplitude);
  for (const auto& [seconds, amplitude] : pieces) {
    // A piece's length is truncated to whole samples: 0.03 s becomes 480 samples.
    const auto n = static_cast<std::size_t>(seconds * kRate);
    for (std::size_t i = 0; i < n; ++i) {
      // Time is taken from the whole signal so far, so the tone's phase runs on across pieces.
      const double t = static_cast<double>(pcm.size()) / kRate;
      const double v = amplitude * std::sin(2 * M_PI * 440 * t) + noise(rng);
      pcm.push_back(static_cast<std::int16_t>(std::clamp(v, -1.0, 1.0) * 32767));
    }
  }
  return pcm;
}

double seconds(std::size_t samples) { return static_cast<double>(samples) / kRate; }

struct VadCase {
  const char* name;
  std::vector<std::pair<double, double>> pieces;
  double noise;
  std::size_t expected_chunks;
};

void PrintTo(const VadCase& c, std::ostream* os) { *os << c.name; }

class SpeechDetection : public ::testing::TestWithParam<VadCase> {};

TEST_P(SpeechDetection, CountsBursts) {
  const auto& c = GetParam();
  const auto pcm = signal(c.pieces, c.noise);
  const auto chunks = detect_speech(pcm, kRate);
  EXPECT_EQ(chunks.size(), c.expected_chunks);
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_LT(chunks[i].begin, chunks[i].end);
    EXPECT_LE(chunks[i].end, pcm.size());
    // No chunk may exceed 25 s; 60 s of continuous tone therefore has to become at least 3 chunks.
    EXPECT_LE(seconds(chunks[i].end - chunks[i].begin), 25.0 + 1e-9);
    if (i > 0) {
      EXPECT_LE(chunks[i - 1].end, chunks[i].begin) << "chunks overlap";
    }
  }
}

// Silent gaps of 0.2 and 0.25 s are expected to merge bursts, while a 0.4 s gap splits them. A 30
// ms click is dropped, and hiss or digital silence alone gives no chunk.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpeechDetection,
    ::testing::Values(
        VadCase{"three_bursts", {{0.5, 0}, {1, 0.3}, {0.8, 0}, {1, 0.3}, {0.8, 0}, {1, 0.3}, {0.5, 0}}, 0.0005, 3},
        VadCase{"short_gaps_merge", {{0.5, 0}, {1, 0.3}, {0.2, 0}, {1, 0.3}, {0.25, 0}, {1, 0.3}, {0.5, 0}}, 0.0005, 1},
        VadCase{"gap_at_limit_splits", {{0.5, 0}, {1, 0.3}, {0.4, 0}, {1, 0.3}, {0.5, 0}}, 0.0005, 2},
        VadCase{"over_noise_floor", {{1, 0}, {1.5, 0.2}, {1, 0}, {0.7, 0.25}, {1, 0}}, 0.01, 2},
        VadCase{"quiet_and_loud_speakers", {{1, 0}, {1, 0.5}, {1, 0}, {1, 0.05}, {1, 0}}, 0.0005, 2},
        VadCase{"digital_silence", {{5, 0}}, 0.0, 0}, VadCase{"faint_hiss_only", {{5, 0}}, 0.0003, 0},
        VadCase{"click_dropped", {{1, 0}, {0.03, 0.8}, {1, 0}, {1, 0.3}, {1, 0}}, 0.0005, 1},
        VadCase{"sixty_seconds_non_stop", {{60, 0.3}}, 0.0005, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The tone runs from 1.0 to 2.0 s, so 0.2 s of padding gives a chunk from 0.8 to 2.2 s.
TEST(SpeechDetectionBounds, PadsByAFifthOfASecond) {
  const auto pcm = signal({{1, 0}, {1, 0.3}, {1, 0}});
  const auto chunks = detect_speech(pcm, kRate);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_NEAR(seconds(chunks[0].begin), 0.8, 0.011);
  EXPECT_NEAR(seconds(chunks[0].end), 2.2, 0.011);
}

// Speech ends at 1.5 s and resumes at 1.86 s. The full padding would reach 1.7 s, past the next
// chunk's padded start of 1.66 s, so the expected end is the gap's midpoint, 1.5 + 0.18 = 1.68.
TEST(SpeechDetectionBounds, PaddingNeverCrossesIntoTheNextChunk) {
  const auto pcm = signal({{0.5, 0}, {1, 0.3}, {0.36, 0}, {1, 0.3}, {0.5, 0}});
  const auto chunks = detect_speech(pcm, kRate);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_LE(chunks[0].end, chunks[1].begin);
  EXPECT_NEAR(seconds(chunks[0].end), 1.68, 0.011);
}

TEST(SpeechDetectionBounds, LongSpeechIsCutAtItsQuietestMoment) {
  // 40 s of tone with a brief dip at 20 s: too short to split on its own, the best place to cut.
  const auto pcm = signal({{20, 0.3}, {0.1, 0.03}, {19.9, 0.3}});
  const auto chunks = detect_speech(pcm, kRate);
  ASSERT_EQ(chunks.size(), 2u);
  // 20.05 s is the middle of the dip from 20.0 to 20.1 s, and the two halves must touch with no
  // gap between them.
  EXPECT_NEAR(seconds(chunks[0].end), 20.05, 0.06);
  EXPECT_EQ(chunks[0].end, chunks[1].begin);
  EXPECT_EQ(chunks[0].begin, 0u);
  EXPECT_EQ(chunks[1].end, pcm.size());
}

// Read from a file a block at a time, the bursts of three minutes are found as they lie,
// including those that straddle a block's edge.
TEST(SpeechDetectionBounds, LongFileReadInBlocks) {
  // 0.7 s of silence and then 60 rounds of 2 s tone and 1 s silence make 180.7 s. Burst i runs
  // from 0.7 + 3i to 2.7 + 3i, and its chunk is padded by 0.2 s on each side.
  std::vector<std::pair<double, double>> pieces{{0.7, 0}};
  for (int i = 0; i < 60; ++i) pieces.insert(pieces.end(), {{2, 0.3}, {1, 0}});
  const auto pcm = signal(pieces);
  TempDir dir;
  std::ofstream(dir / "a.pcm", std::ios::binary)
      .write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
  // The same detection reads a PcmReader, so a long file need not be loaded into a vector.
  const auto chunks = detect_speech(PcmReader::open(dir / "a.pcm"), kRate);
  ASSERT_EQ(chunks.size(), 60u);
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_NEAR(seconds(chunks[i].begin), 0.7 + 3.0 * static_cast<double>(i) - 0.2, 0.011) << i;
    EXPECT_NEAR(seconds(chunks[i].end), 2.7 + 3.0 * static_cast<double>(i) + 0.2, 0.011) << i;
  }
}

TEST(SpeechDetectionBounds, EmptyInput) { EXPECT_TRUE(detect_speech({}, kRate).empty()); }

TEST(WaveformPeaks, SilenceClippingAndCounts) {
  std::vector<std::int16_t> pcm(kRate, 0);
  auto peaks = waveform_peaks(pcm, kRate);
  // One second at the default 20 ms step gives 50 pairs.
  ASSERT_EQ(peaks.size(), 50u);  // one pair per 20 ms
  for (const auto& p : peaks) EXPECT_EQ(p, (PeakPair{0.0, 0.0}));

  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = i % 2 ? 32767 : -32768;
  peaks = waveform_peaks(pcm, kRate);
  // The extreme samples -32768 and 32767 must map to exactly -1.0 and 1.0.
  for (const auto& p : peaks) EXPECT_EQ(p, (PeakPair{-1.0, 1.0}));

  pcm.assign(static_cast<std::size_t>(kRate) * 600, 100);  // ten minutes
  // Ten minutes at 20 ms would be 30000 steps; the cap of 4000 widens the step, so the count lands
  // between 3990 and 4000.
  peaks = waveform_peaks(pcm, kRate, 0.02, 4000);
  EXPECT_LE(peaks.size(), 4000u);
  EXPECT_GE(peaks.size(), 3990u);
  // A constant 100 gives a minimum of 0.0, not the sample value, and a maximum compared exactly as
  // 0.0031.
  EXPECT_EQ(peaks.front(), (PeakPair{0.0, 0.0031}));
  EXPECT_TRUE(waveform_peaks({}, kRate).empty());
}

TEST(WaveformPeaks, FollowsTheSignalInTime) {
  const auto pcm = signal({{1, 0}, {1, 0.5}, {1, 0}}, 0.0);
  // 3 s at 0.1 s steps gives 30 pairs: pair 5 lies in the first silence, 15 in the tone and 25 in
  // the last silence.
  const auto peaks = waveform_peaks(pcm, kRate, 0.1, 1000);
  ASSERT_EQ(peaks.size(), 30u);
  EXPECT_EQ(peaks[5], (PeakPair{0.0, 0.0}));
  EXPECT_NEAR(peaks[15][1], 0.5, 0.01);
  EXPECT_NEAR(peaks[15][0], -0.5, 0.01);
  EXPECT_EQ(peaks[25], (PeakPair{0.0, 0.0}));
}

}  // namespace
}  // namespace quorvel
