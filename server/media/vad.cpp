#include "media/vad.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>

namespace quorvel {
namespace {

constexpr double kMinDipDb = 3.0;
constexpr std::size_t kFramesPerRead = 1000;

// A frame's level in dBFS; digital silence is -200.
double frame_db(std::span<const std::int16_t> frame) {
  double sum = 0;
  for (const std::int16_t v : frame) {
    const double s = v / 32768.0;
    sum += s * s;
  }
  return 20.0 * std::log10(std::sqrt(sum / static_cast<double>(frame.size())) + 1e-10);
}

// Calls `visit(frame_index, db)` for every frame of the audio, reading a block at a time.
template <typename Visit>
void for_each_frame(const PcmReader& pcm, std::size_t frame_len, Visit&& visit) {
  std::size_t frame = 0;
  pcm.for_each_block(0, pcm.size(), frame_len * kFramesPerRead, [&](std::size_t, std::span<const std::int16_t> block) {
    for (std::size_t at = 0; at < block.size(); at += frame_len) {
      visit(frame++, frame_db(block.subspan(at, std::min(frame_len, block.size() - at))));
    }
  });
}

// The distribution of frame levels in hundredths of a dB: a fixed size whatever the
// recording's length, and percentiles within 0.005 dB of the exact ones.
class LevelHistogram {
 public:
  void add(double db) {
    const double bin = std::floor((db - kLowest) * kBinsPerDb);
    ++counts_[static_cast<std::size_t>(std::clamp(bin, 0.0, static_cast<double>(kBins - 1)))];
    ++total_;
  }

  // As the linear interpolation between the order statistics around the rank.
  double percentile(double pct) const {
    if (total_ == 0) return 0;
    const double pos = std::clamp(pct, 0.0, 100.0) / 100.0 * static_cast<double>(total_ - 1);
    const auto lo = static_cast<std::size_t>(std::floor(pos));
    const double a = ranked(lo);
    if (lo + 1 >= total_) return a;
    return a + (ranked(lo + 1) - a) * (pos - static_cast<double>(lo));
  }

 private:
  static constexpr double kLowest = -200.0;
  static constexpr double kBinsPerDb = 100.0;
  static constexpr std::size_t kBins = 201 * 100 + 1;

  double ranked(std::size_t rank) const {
    std::size_t seen = 0;
    for (std::size_t b = 0; b < kBins; ++b) {
      seen += counts_[b];
      if (seen > rank) return kLowest + (static_cast<double>(b) + 0.5) / kBinsPerDb;
    }
    return kLowest + static_cast<double>(kBins) / kBinsPerDb;
  }

  std::vector<std::size_t> counts_ = std::vector<std::size_t>(kBins);
  std::size_t total_ = 0;
};

struct FrameRun {
  std::size_t first = 0, last = 0;  // frame indices, inclusive first, exclusive last
};

// Turns frame levels, one at a time, into padded chunks. It keeps the levels of the run
// being cut only (at most one maximal chunk and one pause), so the memory does not
// grow with the recording.
class ChunkBuilder {
 public:
  ChunkBuilder(double threshold, std::size_t frame_len, std::size_t samples, int sample_rate, const VadOptions& options)
      : threshold_(threshold), frame_len_(frame_len), samples_(samples) {
    const double frames_per_second = static_cast<double>(sample_rate) / static_cast<double>(frame_len);
    min_silence_ = static_cast<std::size_t>(std::ceil(options.min_silence_seconds * frames_per_second - 1e-9));
    min_speech_ = static_cast<std::size_t>(std::ceil(options.min_speech_seconds * frames_per_second - 1e-9));
    padding_ = static_cast<std::size_t>(std::round(options.padding_seconds * sample_rate));
    const double max_core_seconds =
        std::max(options.max_chunk_seconds - 2 * options.padding_seconds, options.frame_seconds * 2);
    max_frames_ = std::max<std::size_t>(2, static_cast<std::size_t>(max_core_seconds * frames_per_second));
  }

  void frame(std::size_t f, double db) {
    if (in_run_) levels_.push_back(db);
    if (db <= threshold_) {
      // A pause this long ends the run whatever comes next: gaps shorter than the
      // minimum silence are merged, longer ones split.
      if (in_run_ && f - last_speech_ >= min_silence_) end_run();
      return;
    }
    if (in_run_ && f - last_speech_ - 1 >= min_silence_) end_run();
    if (!in_run_) {
      in_run_ = true;
      run_first_ = piece_first_ = f;
      levels_.assign(1, db);
    }
    last_speech_ = f;
    // A run already known to be kept and longer than a chunk is cut now, as it would be
    // once its end is known: each cut depends only on the levels before it.
    while (last_speech_ + 1 - run_first_ >= min_speech_ && last_speech_ + 1 - piece_first_ > max_frames_) cut();
  }

  std::vector<SpeechChunk> finish() {
    if (in_run_) end_run();
    if (pending_) emit(*pending_, nullptr);
    pending_.reset();
    return std::move(chunks_);
  }

 private:
  double level(std::size_t f) const { return levels_[f - piece_first_]; }

  // Cuts the piece at its quietest frame in the second half of the window.
  void cut() {
    const std::size_t from = piece_first_ + max_frames_ / 2;
    const std::size_t to = piece_first_ + max_frames_;  // exclusive
    std::size_t at = from;
    for (std::size_t f = from; f < to; ++f) {
      if (level(f) < level(at)) at = f;
    }
    // No real dip (steady speech or noise): use the whole window rather than an arbitrary frame.
    if (level(to - 1) - level(at) < kMinDipDb) at = to;
    piece({piece_first_, at});
    levels_.erase(levels_.begin(), levels_.begin() + static_cast<std::ptrdiff_t>(at - piece_first_));
    piece_first_ = at;
  }

  void end_run() {
    in_run_ = false;
    const std::size_t last = last_speech_ + 1;
    if (last - run_first_ >= min_speech_) {  // shorter bursts are clicks
      while (last - piece_first_ > max_frames_) cut();
      piece({piece_first_, last});
    }
    levels_.clear();
  }

  // Chunks are padded towards their neighbours, so each waits for the next.
  void piece(FrameRun run) {
    if (pending_) emit(*pending_, &run);
    pending_ = run;
  }

  // Pads a chunk, but never into its neighbour: a short gap is shared half and half.
  void emit(const FrameRun& run, const FrameRun* next) {
    const std::size_t begin = run.first * frame_len_;
    const std::size_t end = std::min(run.last * frame_len_, samples_);
    std::size_t before = std::min(padding_, begin);
    std::size_t after = std::min(padding_, samples_ - end);
    if (previous_end_) before = std::min(before, (begin - *previous_end_) / 2);
    if (next) after = std::min(after, (next->first * frame_len_ - end) / 2);
    chunks_.push_back({begin - before, end + after});
    previous_end_ = end;
  }

  double threshold_;
  std::size_t frame_len_, samples_;
  std::size_t min_silence_ = 0, min_speech_ = 0, padding_ = 0, max_frames_ = 0;

  bool in_run_ = false;
  std::size_t run_first_ = 0, piece_first_ = 0, last_speech_ = 0;
  std::deque<double> levels_;  // frames piece_first_ .. the latest one, while in a run
  std::optional<FrameRun> pending_;
  std::optional<std::size_t> previous_end_;
  std::vector<SpeechChunk> chunks_;
};

}  // namespace

std::vector<SpeechChunk> detect_speech(const PcmReader& pcm, int sample_rate, const VadOptions& options) {
  const auto frame_len = static_cast<std::size_t>(std::max(1.0, std::round(options.frame_seconds * sample_rate)));
  if (pcm.empty()) return {};

  // First pass: the level distribution, which places the threshold.
  LevelHistogram levels;
  for_each_frame(pcm, frame_len, [&](std::size_t, double db) { levels.add(db); });
  const double low = levels.percentile(options.low_percentile);
  const double high = levels.percentile(options.high_percentile);
  double threshold;
  if (high - low < options.min_dynamic_range_db) {
    // One level throughout: all speech if it is loud enough, otherwise nothing.
    threshold = low - 1.0;
  } else {
    threshold = low + options.threshold_position * (high - low);
  }
  threshold = std::max(threshold, options.silence_floor_dbfs);

  // Second pass: the chunks.
  ChunkBuilder builder(threshold, frame_len, pcm.size(), sample_rate, options);
  for_each_frame(pcm, frame_len, [&](std::size_t f, double db) { builder.frame(f, db); });
  return builder.finish();
}

}  // namespace quorvel
