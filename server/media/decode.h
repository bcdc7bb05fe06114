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

// Room left on the disk beyond the decoded audio, for the outputs, the database and its
// journal, which are written after it.
inline constexpr std::uintmax_t kDecodeSpareBytes = 32ull * 1024 * 1024;

// Bytes a decode of `seconds` of audio needs free: 32,000 a second plus the spare room;
// 0 when the length is unknown.
std::uintmax_t decode_space_needed(double seconds);
// 507 naming both figures when `available` bytes (or the free space of `folder`) cannot
// hold the decode of `seconds`.
Result<void> check_room_to_decode(double seconds, std::uintmax_t available);
Result<void> check_room_to_decode(double seconds, const std::filesystem::path& folder);

// Told the fraction of the input decoded so far (about every second of audio); returning
// false stops decoding, which then fails with "Cancelled".
using DecodeProgressFn = std::function<bool(double fraction)>;

// Decodes the best audio stream of any audio or video file to 16 kHz mono signed
// 16-bit little-endian samples, written raw to `pcm_out` (through a temporary file),
// to be read back with PcmReader. Refused with a readable reason: 415 when the file cannot
// be opened or holds no sound it can decode, 507 when the disk has no room for the
// decoded audio (checked before writing from the probed length, and on every write),
// 500 once decoding has begun (a damaged stream, a failed write, a stop). The temporary
// file is gone on every refusal.
Result<DecodedAudio> decode_to_pcm16k(const std::filesystem::path& input, const std::filesystem::path& pcm_out,
                              const DecodeProgressFn& on_progress = {});

}  // namespace quorvel
