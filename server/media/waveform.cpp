/*
 * Turns decoded audio into the min/max pairs a waveform view draws. waveform_peaks reads the
 * samples in blocks of whole steps and reduces each step to its lowest and highest sample, scaled
 * to -1..1. waveform_of_file first decodes a media file to a scratch PCM file, reads it back
 * through PcmReader, and removes the file on every path.
 */
#include "media/waveform.h"

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "media/decode.h"

namespace quorvel {

std::vector<PeakPair> waveform_peaks(const PcmReader& pcm, int sample_rate, double step_seconds,
                                     std::size_t max_pairs) {
  std::vector<PeakPair> peaks;
  if (pcm.empty() || max_pairs == 0 || sample_rate <= 0) return peaks;
  auto step = static_cast<std::size_t>(std::max(1.0, std::round(step_seconds * sample_rate)));
  // Step in samples, at least one, widened to ceil(size / max_pairs) when it would give too many
  // pairs. An hour at 16 kHz is 57,600,000 samples; 20 ms gives 320 samples and 180,000 pairs,
  // over 4000, so the step becomes 14,400 and exactly 4000 pairs come out.
  if ((pcm.size() + step - 1) / step > max_pairs) step = (pcm.size() + max_pairs - 1) / max_pairs;
  const auto round4 = [](double v) { return std::round(v * 10000.0) / 10000.0; };
  // -32768 maps to exactly -1 and 32767 to exactly 1, so clipping shows as full scale.
  const auto scale = [](std::int16_t s) { return s < 0 ? s / 32768.0 : s / 32767.0; };
  peaks.reserve((pcm.size() + step - 1) / step);
  // Blocks of whole steps of about ten seconds: an hour's segment is never read at once.
  const std::size_t block = step * std::max<std::size_t>(1, static_cast<std::size_t>(10 * sample_rate) / step);
  pcm.for_each_block(0, pcm.size(), block, [&](std::size_t, std::span<const std::int16_t> samples) {
    for (std::size_t begin = 0; begin < samples.size(); begin += step) {
      // The last window of the audio may be shorter than step; it still yields one pair.
      const auto window = samples.subspan(begin, std::min(step, samples.size() - begin));
      const auto [lo, hi] = std::minmax_element(window.begin(), window.end());
      // The min is held at or below 0 and the max at or above 0, so a window that never crosses
      // zero still draws from the axis.
      peaks.push_back({round4(std::min(0.0, scale(*lo))), round4(std::max(0.0, scale(*hi)))});
    }
  });
  return peaks;
}

Result<std::vector<PeakPair>> waveform_of_file(const std::filesystem::path& media,
                                               const std::filesystem::path& scratch_dir) {
  // The pid and a process-wide counter keep scratch names apart between concurrent calls and
  // between processes sharing scratch_dir.
  static std::atomic<unsigned> counter{0};
  std::error_code ec;
  std::filesystem::create_directories(scratch_dir, ec);
  const auto pcm = scratch_dir / ("waveform-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".pcm");
  Result<std::vector<PeakPair>> out = std::vector<PeakPair>{};  // no audio: an empty waveform
  if (const auto decoded = decode_to_pcm16k(media, pcm); !decoded) {
    out = decoded.error();
  } else if (decoded->samples > 0) {
    try {
      out = waveform_peaks(PcmReader::open(pcm), kPcmSampleRate);
    } catch (const std::runtime_error& e) {
      out = Error{500, e.what()};
    }
  }
  // The error code keeps a missing file from throwing here.
  std::filesystem::remove(pcm, ec);
  return out;
}

}  // namespace quorvel
