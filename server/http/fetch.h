#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace quorvel::http {

struct FetchLimits {
  // A body longer than this is refused as it arrives; 0: no limit beyond 8 GB.
  std::uint64_t max_bytes = 0;
  // Asked every tenth of a second while the fetch waits on the network; true ends it at once.
  std::function<bool()> cancelled;
};

// GETs an http:// URL into `destination`, following no redirects. Throws
// std::runtime_error with a reason a user can read (also when cancelled).
void fetch_to_file(const std::string& url, const std::filesystem::path& destination, const FetchLimits& limits = {});

}  // namespace quorvel::http
