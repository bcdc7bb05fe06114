/*
 * Turns 16 kHz mono PCM into fixed-length, unit-length voice embeddings. compute_features cuts the
 * audio into overlapping frames and gives each frame mel-cepstral coefficients, their deltas and a
 * log energy. raw_statistics keeps only the frames close to the loud end of a stretch and reduces
 * them to the mean and spread of the cepstra and the spread of the deltas. normalised_statistics
 * rescales those with fixed constants, and unit_length scales the result to length one;
 * embed_frames and embed_pcm run these steps in that order. EmbeddingSum and mean_embedding
 * average finished embeddings, and cosine_similarity compares them.
 */
#include "speakers/features.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

#include <Eigen/Dense>
#include <unsupported/Eigen/FFT>

namespace quorvel {
namespace {

constexpr int kFrameLength = 400;  // 25 ms
constexpr int kFrameShift = 160;   // 10 ms
constexpr int kFftSize = 512;
constexpr int kMelBands = 40;
constexpr double kLowHz = 60, kHighHz = 7600;
constexpr double kPreEmphasis = 0.97;
constexpr int kDeltaReach = 2;
// Frames more than this far below the loud end of a stretch are pauses or breath.
constexpr double kVoicedRangeDb = 30;
constexpr double kSilenceFloorDb = -65;  // relative to full scale
constexpr std::size_t kMinVoicedFrames = 25;
// The spreads of the cepstra and their deltas follow speaking style and the recording
// chain more than the voice; the mean cepstrum carries the voice, so it dominates.
constexpr double kSpreadWeight = 0.2;

#include "speakers/normalisation.inc"

// The normalisation tables must hold exactly one mean and one scale per embedding dimension, so
// that the loop in normalised_statistics never reads past them.
static_assert(std::size(kStatMean) == kEmbeddingSize && std::size(kStatScale) == kEmbeddingSize);

// Standard natural-log mel scale and its inverse; the filterbank places its band edges evenly on
// this scale, not in hertz.
double hz_to_mel(double hz) { return 1127.0 * std::log1p(hz / 700.0); }
double mel_to_hz(double mel) { return 700.0 * (std::exp(mel / 1127.0) - 1.0); }

// Fixed analysis tables shared by every call: triangular mel weights over the 257 FFT bins, a
// DCT-II basis that yields c1..c19, and a Hamming window of one frame.
struct Filterbank {
  Eigen::MatrixXf weights;  // bands x (fft/2+1)
  Eigen::MatrixXf dct;      // cepstra x bands
  Eigen::VectorXf window;
  Filterbank()
      : weights(Eigen::MatrixXf::Zero(kMelBands, kFftSize / 2 + 1)), dct(kCepstra, kMelBands), window(kFrameLength) {
    const double low = hz_to_mel(kLowHz), high = hz_to_mel(kHighHz);
    std::array<double, kMelBands + 2> edges{};
    // There are 42 edges, evenly spaced in mel from 60 Hz to 7600 Hz. Band b rises from edges[b]
    // to a peak at edges[b+1] and falls back to zero at edges[b+2].
    for (int i = 0; i < kMelBands + 2; ++i) edges[i] = mel_to_hz(low + (high - low) * i / (kMelBands + 1));
    for (int b = 0; b < kMelBands; ++b) {
      for (int k = 0; k <= kFftSize / 2; ++k) {
        // Each bin is 16000/512 = 31.25 Hz wide, so bin 4 sits at 125 Hz.
        const double hz = static_cast<double>(k) * kSpeakerSampleRate / kFftSize;
        double w = 0;
        if (hz > edges[b] && hz <= edges[b + 1])
          w = (hz - edges[b]) / (edges[b + 1] - edges[b]);
        else if (hz > edges[b + 1] && hz < edges[b + 2])
          w = (edges[b + 2] - hz) / (edges[b + 2] - edges[b + 1]);
        weights(b, k) = static_cast<float>(w);
      }
    }
    for (int c = 0; c < kCepstra; ++c) {
      for (int b = 0; b < kMelBands; ++b) {
        // The row index starts at c+1, so c0 (overall loudness) is never produced and loudness
        // does not enter the embedding.
        dct(c, b) = static_cast<float>(std::sqrt(2.0 / kMelBands) *
                                       std::cos(std::numbers::pi * (c + 1) * (b + 0.5) / kMelBands));
      }
    }
    for (int i = 0; i < kFrameLength; ++i) {
      window[i] = static_cast<float>(0.54 - 0.46 * std::cos(2 * std::numbers::pi * i / (kFrameLength - 1)));
    }
  }
};

// The tables are built once, on first use, and are then only read; C++ makes this function-local
// static initialisation thread-safe.
const Filterbank& filterbank() {
  static const Filterbank bank;
  return bank;
}

}  // namespace

FrameFeatures compute_features(std::span<const std::int16_t> pcm) {
  FrameFeatures out;
  // Audio shorter than one 400-sample frame gives zero frames, and every statistic built on it
  // comes out empty.
  if (pcm.size() < static_cast<std::size_t>(kFrameLength)) return out;
  // Only whole frames are counted: 16000 samples give 1 + (16000 - 400) / 160 = 98 frames, and the
  // last 80 samples are dropped.
  const std::size_t frames = 1 + (pcm.size() - kFrameLength) / kFrameShift;
  const Filterbank& bank = filterbank();
  Eigen::FFT<float> fft;
  std::vector<float> frame(kFftSize, 0.0f);
  std::vector<std::complex<float>> spectrum;
  Eigen::VectorXf power(kFftSize / 2 + 1);
  Eigen::MatrixXf cep(kCepstra, static_cast<Eigen::Index>(frames));
  out.log_energy.resize(frames);

  for (std::size_t f = 0; f < frames; ++f) {
    const std::int16_t* s = pcm.data() + f * kFrameShift;
    double mean = 0;
    // The frame's DC offset is removed first, so a constant bias does not raise the energy or the
    // lowest spectral bins.
    for (int i = 0; i < kFrameLength; ++i) mean += s[i];
    mean /= kFrameLength;
    double energy = 0;
    float prev = static_cast<float>(s[0] - mean);
    for (int i = 0; i < kFrameLength; ++i) {
      const float x = static_cast<float>((s[i] - mean) / 32768.0);
      // Pre-emphasis boosts the high frequencies. The first sample of each frame has no
      // predecessor inside the frame, so it is emphasised against itself.
      const float emphasised = x - static_cast<float>(kPreEmphasis) * (i == 0 ? x : prev);
      prev = x;
      energy += static_cast<double>(x) * x;
      frame[i] = emphasised * bank.window[i];
    }
    std::fill(frame.begin() + kFrameLength, frame.end(), 0.0f);
    // The energy is taken before pre-emphasis, in dB of full scale. The 1e-12 keeps digital
    // silence finite, at about -120 dB.
    out.log_energy[f] = static_cast<float>(10.0 * std::log10(energy / kFrameLength + 1e-12));
    fft.fwd(spectrum, frame);
    for (int k = 0; k <= kFftSize / 2; ++k) power[k] = std::norm(spectrum[k]);
    // Band energies are clamped at 1e-10 before the log, so an empty band gives a finite value
    // instead of -inf.
    const Eigen::VectorXf mel = (bank.weights * power).array().max(1e-10f).log().matrix();
    cep.col(static_cast<Eigen::Index>(f)) = bank.dct * mel;
  }

  // Deltas by regression over +-kDeltaReach frames, edges repeated.
  out.values.resize(frames * 2 * kCepstra);
  double norm = 0;
  // With a reach of 2 the divisor is 2*(1 + 4) = 10, the usual regression normaliser for deltas.
  for (int n = 1; n <= kDeltaReach; ++n) norm += 2.0 * n * n;
  // Indices outside the chunk are clamped to its first or last frame, so the deltas at both ends
  // use repeated columns.
  const auto at = [&](std::ptrdiff_t i) {
    return cep.col(
        static_cast<Eigen::Index>(std::clamp<std::ptrdiff_t>(i, 0, static_cast<std::ptrdiff_t>(frames) - 1)));
  };
  for (std::size_t f = 0; f < frames; ++f) {
    Eigen::VectorXf delta = Eigen::VectorXf::Zero(kCepstra);
    for (int n = 1; n <= kDeltaReach; ++n) {
      delta +=
          static_cast<float>(n) * (at(static_cast<std::ptrdiff_t>(f) + n) - at(static_cast<std::ptrdiff_t>(f) - n));
    }
    delta /= static_cast<float>(norm);
    float* row = out.values.data() + f * 2 * kCepstra;
    for (int c = 0; c < kCepstra; ++c) {
      row[c] = cep(c, static_cast<Eigen::Index>(f));
      row[kCepstra + c] = delta[c];
    }
  }
  return out;
}

std::optional<std::vector<double>> raw_statistics(const FrameFeatures& features, std::size_t begin, std::size_t end) {
  end = std::min(end, features.frames());
  if (begin >= end) return std::nullopt;
  std::vector<float> energies(features.log_energy.begin() + static_cast<std::ptrdiff_t>(begin),
                              features.log_energy.begin() + static_cast<std::ptrdiff_t>(end));
  // The 95th percentile is used as the loud end, so a few clicks or peaks do not set it. With 200
  // frames it is the value at index 190.
  const std::size_t top_index = energies.size() * 95 / 100;
  std::nth_element(energies.begin(), energies.begin() + static_cast<std::ptrdiff_t>(top_index), energies.end());
  const double top = energies[top_index];
  // If the loud end is -20 dB the floor is -50 dB. If it is -40 dB, the floor is raised to -65 dB,
  // so a quiet stretch does not admit near-silence.
  const double floor = std::max(top - kVoicedRangeDb, kSilenceFloorDb);

  std::vector<double> sum(2 * kCepstra, 0.0), sum_sq(2 * kCepstra, 0.0);
  std::size_t used = 0;
  for (std::size_t f = begin; f < end; ++f) {
    // Frames below the floor are treated as pauses or breath and are left out of every sum.
    if (features.log_energy[f] < floor) continue;
    const float* row = features.row(f);
    for (int d = 0; d < 2 * kCepstra; ++d) {
      sum[d] += row[d];
      sum_sq[d] += static_cast<double>(row[d]) * row[d];
    }
    ++used;
  }
  // Fewer than 25 voiced frames, about a quarter of a second, count as too little to describe a
  // voice.
  if (used < kMinVoicedFrames) return std::nullopt;
  std::vector<double> stats(kEmbeddingSize);
  for (int c = 0; c < kCepstra; ++c) {
    const double mean = sum[c] / used;
    stats[c] = mean;
    // The variance is computed as E[x²] − mean², which rounding can push slightly below zero, so
    // it is clamped before the square root.
    stats[kCepstra + c] = std::sqrt(std::max(0.0, sum_sq[c] / used - mean * mean));
    const double dmean = sum[kCepstra + c] / used;
    stats[2 * kCepstra + c] = std::sqrt(std::max(0.0, sum_sq[kCepstra + c] / used - dmean * dmean));
  }
  return stats;
}

std::optional<std::vector<float>> normalised_statistics(const FrameFeatures& features, std::size_t begin,
                                                        std::size_t end) {
  const auto stats = raw_statistics(features, begin, end);
  if (!stats) return std::nullopt;
  std::vector<float> e(kEmbeddingSize);
  for (int d = 0; d < kEmbeddingSize; ++d) {
    // The first kCepstra dimensions are the cepstral means, at full weight. The two spread blocks
    // are scaled by 0.2 after normalisation, so they count for less in the cosine distance.
    const double weight = d < kCepstra ? 1.0 : kSpreadWeight;
    e[d] = static_cast<float>(weight * ((*stats)[d] - kStatMean[d]) / kStatScale[d]);
  }
  return e;
}

std::optional<Embedding> unit_length(std::vector<float> v) {
  double norm = 0;
  for (float x : v) norm += static_cast<double>(x) * x;
  norm = std::sqrt(norm);
  // Written as a negation so that a NaN norm is also rejected, as well as a zero vector.
  if (!(norm > 1e-9)) return std::nullopt;
  for (auto& x : v) x = static_cast<float>(x / norm);
  return v;
}

std::optional<Embedding> embed_frames(const FrameFeatures& features, std::size_t begin, std::size_t end) {
  auto stats = normalised_statistics(features, begin, end);
  if (!stats) return std::nullopt;
  return unit_length(std::move(*stats));
}

std::optional<Embedding> embed_pcm(std::span<const std::int16_t> pcm) {
  const FrameFeatures features = compute_features(pcm);
  return embed_frames(features, 0, features.frames());
}

double cosine_similarity(std::span<const float> a, std::span<const float> b) {
  // A length mismatch, empty input or a zero vector gives similarity 0 rather than an error, so
  // such a pair simply never matches.
  if (a.size() != b.size() || a.empty()) return 0;
  double dot = 0, na = 0, nb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    dot += static_cast<double>(a[i]) * b[i];
    na += static_cast<double>(a[i]) * a[i];
    nb += static_cast<double>(b[i]) * b[i];
  }
  if (na <= 0 || nb <= 0) return 0;
  return dot / std::sqrt(na * nb);
}

void EmbeddingSum::add(std::span<const float> embedding) {
  // The first non-empty embedding fixes the length. After any mismatch every later add is ignored,
  // and mean() then returns nothing.
  if (sum_.empty() && !mismatched_) sum_.assign(embedding.size(), 0.0);
  if (embedding.size() != sum_.size()) mismatched_ = true;
  if (mismatched_) return;
  for (std::size_t i = 0; i < embedding.size(); ++i) sum_[i] += embedding[i];
}

std::optional<Embedding> EmbeddingSum::mean() const {
  if (mismatched_ || sum_.empty()) return std::nullopt;
  double norm = 0;
  for (double v : sum_) norm += v * v;
  norm = std::sqrt(norm);
  // The sum is divided by its own norm rather than by the count. This gives the same direction as
  // the mean and makes the result unit length, as an embedding must be.
  if (norm < 1e-12) return std::nullopt;
  Embedding out(sum_.size());
  for (std::size_t i = 0; i < sum_.size(); ++i) out[i] = static_cast<float>(sum_[i] / norm);
  return out;
}

std::optional<Embedding> mean_embedding(const std::vector<Embedding>& embeddings) {
  EmbeddingSum sum;
  for (const auto& e : embeddings) sum.add(e);
  return sum.mean();
}

}  // namespace quorvel
