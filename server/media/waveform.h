#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "media/pcm_reader.h"

namespace quorvel {

using PeakPair = std::array<double, 2>;  // [min, max] in -1..1

// One [min, max] pair per `step_seconds` of audio, with the step widened so that at
// most `max_pairs` pairs come out. Values are rounded to 4 decimals; silence gives
// zeros and full-scale samples give exactly -1 / 1.
std::vector<PeakPair> waveform_peaks(const PcmReader& pcm, int sample_rate, double step_seconds = 0.02,
                                     std::size_t max_pairs = 4000);

// Decodes the audio of any media file and gives its peaks as above, or refuses as
// decode_to_pcm16k does (500 when the decoded samples cannot be read back). The decoded
// samples pass through a file in `scratch_dir`, removed before returning.
Result<std::vector<PeakPair>> waveform_of_file(const std::filesystem::path& media, const std::filesystem::path& scratch_dir);

}  // namespace quorvel
