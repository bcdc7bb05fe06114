#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace quorvel {

inline constexpr int kPcmSampleRate = 16000;

struct MediaInfo {
  double duration = 0;  // seconds
  bool has_video = false;
  bool has_audio = false;
};

struct DecodeResult {
  bool ok = false;
  std::string error;        // readable reason when !ok
  MediaInfo info;           // duration is the decoded audio's length
  std::size_t samples = 0;  // 16 kHz mono samples written
};

// Reads the container only (no decoding): duration and which streams it has.
// Returns false with `error` set when the file is not media.
bool probe_media(const std::filesystem::path& input, MediaInfo& info, std::string& error);

// Told the fraction of the input decoded so far (about every second of audio); returning
// false stops decoding, which then fails with "Cancelled".
using DecodeProgressFn = std::function<bool(double fraction)>;

// Decodes the best audio stream of any audio or video file to 16 kHz mono signed
// 16-bit little-endian samples, written raw to `pcm_out` (through a temporary file),
// to be read back with PcmReader.
DecodeResult decode_to_pcm16k(const std::filesystem::path& input, const std::filesystem::path& pcm_out,
                              const DecodeProgressFn& on_progress = {});

}  // namespace quorvel
