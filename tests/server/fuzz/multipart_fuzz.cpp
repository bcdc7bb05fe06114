// libFuzzer target for the streaming multipart parser. Built and run by hand
// (see run.sh); not part of the CI build.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "http/multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("multipart-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  if (size < 2) return 0;
  // The first byte picks the read size, so delimiters land across every boundary.
  const std::size_t step = 1 + data[0] % 64;
  std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  {
    quorvel::http::MultipartParser parser("XyZ", dir);
    for (std::size_t at = 0; at < body.size(); at += step)
      if (!parser.feed(body.substr(at, step))) break;
    if (parser.finish()) {
      for (const auto& f : parser.files())
        if (std::filesystem::file_size(f.path) != f.size) __builtin_trap();
    }
  }
  // Nothing may be left behind once the parser is gone.
  if (!std::filesystem::is_empty(dir)) __builtin_trap();
  return 0;
}
