#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace quorvel {

// 16 kHz mono samples read a stretch at a time, from memory or from a file written by
// decode_to_pcm16k. A job reads its decoded audio through this, so what it holds at
// once is one stretch, never the recording: ten hours of audio are over a gigabyte.
class PcmReader {
 public:
  PcmReader() = default;
  // Samples already in memory (uploads, tests); they must outlive the reader.
  PcmReader(std::span<const std::int16_t> samples) : memory_(samples), count_(samples.size()) {}
  template <typename Range>
  requires std::convertible_to<const Range&, std::span<const std::int16_t>> PcmReader(const Range& samples)
      : PcmReader(std::span<const std::int16_t>(samples)) {}

  // Throws std::runtime_error when the file cannot be opened.
  static PcmReader open(const std::filesystem::path& pcm_file);

  ~PcmReader();
  PcmReader(PcmReader&& other) noexcept;
  PcmReader& operator=(PcmReader&& other) noexcept;
  PcmReader(const PcmReader&) = delete;
  PcmReader& operator=(const PcmReader&) = delete;

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // Copies samples from `begin` into `out` (fewer at the end); returns how many.
  // Throws std::runtime_error when the file cannot be read.
  std::size_t read(std::size_t begin, std::span<std::int16_t> out) const;
  // Samples [begin, end), clipped to the end of the audio.
  std::vector<std::int16_t> stretch(std::size_t begin, std::size_t end) const;

  // Calls `visit(first_sample, samples)` for consecutive blocks of at most `block`
  // samples from `begin` to `end`, in order, reusing one buffer.
  template <typename Visit>
  void for_each_block(std::size_t begin, std::size_t end, std::size_t block, Visit&& visit) const {
    end = std::min(end, count_);
    if (block == 0 || begin >= end) return;
    std::vector<std::int16_t> buffer(std::min(block, end - begin));
    for (std::size_t at = begin; at < end; at += block) {
      const std::size_t n = read(at, std::span(buffer).first(std::min(block, end - at)));
      visit(at, std::span<const std::int16_t>(buffer.data(), n));
    }
  }

 private:
  PcmReader(int fd, std::size_t count) : fd_(fd), count_(count) {}

  std::span<const std::int16_t> memory_;
  int fd_ = -1;
  std::size_t count_ = 0;
};

}  // namespace quorvel
