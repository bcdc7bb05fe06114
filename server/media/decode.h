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
// 16-bit little-endian samples, written raw to `pcm_out` (through a temporary file).
DecodeResult decode_to_pcm16k(const std::filesystem::path& input, const std::filesystem::path& pcm_out,
                              const DecodeProgressFn& on_progress = {});

// Reads a file written by decode_to_pcm16k. Throws std::runtime_error if unreadable.
std::vector<std::int16_t> read_pcm16k(const std::filesystem::path& pcm_file);

// A decoded file mapped read-only into memory: a two-hour meeting is 230 MB of samples,
// which then live in the page cache instead of each worker's heap.
class MappedPcm {
 public:
  // Throws std::runtime_error if the file cannot be opened or mapped.
  explicit MappedPcm(const std::filesystem::path& pcm_file);
  ~MappedPcm();
  MappedPcm(MappedPcm&& other) noexcept;
  MappedPcm& operator=(MappedPcm&& other) noexcept;
  MappedPcm(const MappedPcm&) = delete;
  MappedPcm& operator=(const MappedPcm&) = delete;

  std::span<const std::int16_t> samples() const { return {data_, count_}; }

 private:
  const std::int16_t* data_ = nullptr;
  std::size_t count_ = 0;
  std::size_t mapped_bytes_ = 0;
};

}  // namespace quorvel
