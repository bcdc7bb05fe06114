#pragma once
// The files a job can write beside its transcript. Jobs and the stored watch configuration
// both check names against this one list.

#include <algorithm>
#include <array>
#include <string_view>

namespace quorvel {

inline constexpr std::array<std::string_view, 5> kOutputFormats = {"json", "txt", "srt", "vtt", "docx"};

constexpr bool is_output_format(std::string_view format) {
  return std::find(kOutputFormats.begin(), kOutputFormats.end(), format) != kOutputFormats.end();
}

}  // namespace quorvel
