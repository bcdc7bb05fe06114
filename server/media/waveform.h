#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorvel {

using PeakPair = std::array<double, 2>;  // [min, max] in -1..1

// One [min, max] pair per `step_seconds` of audio, with the step widened so that at
// most `max_pairs` pairs come out. Values are rounded to 4 decimals; silence gives
// zeros and full-scale samples give exactly -1 / 1.
std::vector<PeakPair> waveform_peaks(std::span<const std::int16_t> pcm, int sample_rate,
                                     double step_seconds = 0.02, std::size_t max_pairs = 4000);

}  // namespace quorvel
