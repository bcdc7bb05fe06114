#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorvel {

// A voice embedding: fixed-length, normalised with constants of this library (never
// with statistics of the recording at hand) so that embeddings from different
// recordings are comparable. Unit length.
using Embedding = std::vector<float>;

inline constexpr int kSpeakerSampleRate = 16000;
inline constexpr int kCepstra = 19;                  // c1..c19; c0 (loudness) is left out
inline constexpr int kEmbeddingSize = 3 * kCepstra;  // mean and spread of c, spread of delta-c

// Cepstral features of 16 kHz mono PCM: one row per 10 ms frame (25 ms window),
// kCepstra coefficients followed by their deltas, plus the frame's log energy.
struct FrameFeatures {
  std::vector<float> values;  // frames x (2 * kCepstra), row-major
  std::vector<float> log_energy;
  std::size_t frames() const { return log_energy.size(); }
  const float* row(std::size_t i) const { return values.data() + i * 2 * kCepstra; }
};

FrameFeatures compute_features(std::span<const std::int16_t> pcm);

// The embedding of frames [begin, end) of `features`, or nothing when that stretch
// holds too few voiced frames to say anything about the voice.
std::optional<Embedding> embed_frames(const FrameFeatures& features, std::size_t begin, std::size_t end);

// The fixed-normalised statistics before scaling to unit length (nothing when too
// few frames are voiced); diarization centres these on the recording itself.
std::optional<std::vector<float>> normalised_statistics(const FrameFeatures& features, std::size_t begin,
                                                        std::size_t end);
std::optional<Embedding> unit_length(std::vector<float> v);

// Statistics before the fixed normalisation; for calibrating the constants.
std::optional<std::vector<double>> raw_statistics(const FrameFeatures& features, std::size_t begin, std::size_t end);

// Convenience: the embedding of a whole stretch of PCM.
std::optional<Embedding> embed_pcm(std::span<const std::int16_t> pcm);

double cosine_similarity(std::span<const float> a, std::span<const float> b);

// The unit-length mean of embeddings added one at a time, so that a long recording's
// windows need not all be kept.
class EmbeddingSum {
 public:
  // An embedding of another length than the first makes the mean nothing.
  void add(std::span<const float> embedding);
  std::optional<Embedding> mean() const;

 private:
  std::vector<double> sum_;
  bool mismatched_ = false;
};

// The unit-length mean of several embeddings (empty input -> nothing).
std::optional<Embedding> mean_embedding(const std::vector<Embedding>& embeddings);

}  // namespace quorvel
