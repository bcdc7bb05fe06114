#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace quorvel {

inline constexpr int kPcmSampleRate = 16000;

struct MediaInfo {
  double duration = 0;  // seconds
  bool has_video = false;
  bool has_audio = false;
};

struct DecodedAudio {
  MediaInfo info;           // duration is the decoded audio's length
  std::size_t samples = 0;  // 16 kHz mono samples written
};

// Reads the container only (no decoding): duration and which streams it has.
// 415 with a readable reason when the file is not media.
Result<MediaInfo> probe_media(const std::filesystem::path& input);

// Told the fraction of the input decoded so far (about every second of audio); returning
// false stops decoding, which then fails with "Cancelled".
using DecodeProgressFn = std::function<bool(double fraction)>;

// Decodes the best audio stream of any audio or video file to 16 kHz mono signed
// 16-bit little-endian samples, written raw to `pcm_out` (through a temporary file),
// to be read back with PcmReader. Refused with a readable reason: 415 when the file cannot
// be opened or holds no sound it can decode, 500 once decoding has begun (a damaged
// stream, a failed write, a stop).
Result<DecodedAudio> decode_to_pcm16k(const std::filesystem::path& input, const std::filesystem::path& pcm_out,
                              const DecodeProgressFn& on_progress = {});

}  // namespace quorvel
