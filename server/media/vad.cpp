#include "media/vad.h"

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

double percentile(std::vector<double> values, double pct) {
  if (values.empty()) return 0;
  const double pos = std::clamp(pct, 0.0, 100.0) / 100.0 * static_cast<double>(values.size() - 1);
  const auto lo = static_cast<std::size_t>(std::floor(pos));
  const auto hi = std::min(lo + 1, values.size() - 1);
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(lo), values.end());
  const double a = values[lo];
  if (hi == lo) return a;
  const double b = *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(lo) + 1, values.end());
  return a + (b - a) * (pos - static_cast<double>(lo));
}

struct FrameRun {
  std::size_t first = 0, last = 0;  // frame indices, inclusive first, exclusive last
};

constexpr double kMinDipDb = 3.0;

// Cuts a run longer than `max_frames` at its quietest frame in the second half of the window.
void split_long(const FrameRun& run, std::size_t max_frames, const std::vector<double>& db,
                std::vector<FrameRun>& out) {
  std::size_t start = run.first;
  while (run.last - start > max_frames) {
    const std::size_t from = start + max_frames / 2;
    const std::size_t to = start + max_frames;  // exclusive
    std::size_t cut = from;
    for (std::size_t f = from; f < to; ++f) {
      if (db[f] < db[cut]) cut = f;
    }
    // No real dip (steady speech or noise): use the whole window rather than an arbitrary frame.
    if (db[to - 1] - db[cut] < kMinDipDb) cut = to;
    out.push_back({start, cut});
    start = cut;
  }
  out.push_back({start, run.last});
}

}  // namespace

std::vector<SpeechChunk> detect_speech(std::span<const std::int16_t> pcm, int sample_rate, const VadOptions& options) {
  std::vector<SpeechChunk> chunks;
  const auto frame_len = static_cast<std::size_t>(std::max(1.0, std::round(options.frame_seconds * sample_rate)));
  const std::size_t frame_count = pcm.size() / frame_len + (pcm.size() % frame_len ? 1 : 0);
  if (frame_count == 0) return chunks;

  std::vector<double> db(frame_count);
  for (std::size_t f = 0; f < frame_count; ++f) {
    const std::size_t begin = f * frame_len;
    const std::size_t end = std::min(begin + frame_len, pcm.size());
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i) {
      const double s = pcm[i] / 32768.0;
      sum += s * s;
    }
    const double rms = std::sqrt(sum / static_cast<double>(end - begin));
    db[f] = 20.0 * std::log10(rms + 1e-10);
  }

  const double low = percentile(db, options.low_percentile);
  const double high = percentile(db, options.high_percentile);
  double threshold;
  if (high - low < options.min_dynamic_range_db) {
    // One level throughout: all speech if it is loud enough, otherwise nothing.
    threshold = low - 1.0;
  } else {
    threshold = low + options.threshold_position * (high - low);
  }
  threshold = std::max(threshold, options.silence_floor_dbfs);

  const double frames_per_second = static_cast<double>(sample_rate) / static_cast<double>(frame_len);
  const auto min_silence = static_cast<std::size_t>(std::ceil(options.min_silence_seconds * frames_per_second - 1e-9));
  const auto min_speech = static_cast<std::size_t>(std::ceil(options.min_speech_seconds * frames_per_second - 1e-9));
  const auto padding = static_cast<std::size_t>(std::round(options.padding_seconds * sample_rate));
  const double max_core_seconds =
      std::max(options.max_chunk_seconds - 2 * options.padding_seconds, options.frame_seconds * 2);
  const auto max_frames = std::max<std::size_t>(2, static_cast<std::size_t>(max_core_seconds * frames_per_second));

  // Speech runs, merging gaps shorter than the minimum silence.
  std::vector<FrameRun> runs;
  bool in_run = false;
  std::size_t run_start = 0, last_speech = 0;
  for (std::size_t f = 0; f < frame_count; ++f) {
    if (db[f] <= threshold) continue;
    if (in_run && f - last_speech - 1 >= min_silence) {
      runs.push_back({run_start, last_speech + 1});
      in_run = false;
    }
    if (!in_run) {
      run_start = f;
      in_run = true;
    }
    last_speech = f;
  }
  if (in_run) runs.push_back({run_start, last_speech + 1});

  std::vector<FrameRun> capped;
  for (const auto& run : runs) {
    if (run.last - run.first < min_speech) continue;
    split_long(run, max_frames, db, capped);
  }

  // Pad each chunk, but never into its neighbour: a short gap is shared half and half.
  for (std::size_t i = 0; i < capped.size(); ++i) {
    const std::size_t begin = capped[i].first * frame_len;
    const std::size_t end = std::min(capped[i].last * frame_len, pcm.size());
    std::size_t before = std::min(padding, begin);
    std::size_t after = std::min(padding, pcm.size() - end);
    if (i > 0) before = std::min(before, (begin - std::min(capped[i - 1].last * frame_len, pcm.size())) / 2);
    if (i + 1 < capped.size()) after = std::min(after, (capped[i + 1].first * frame_len - end) / 2);
    chunks.push_back({begin - before, end + after});
  }
  return chunks;
}

}  // namespace quorvel
