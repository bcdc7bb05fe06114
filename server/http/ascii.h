#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace quorvel::http {

// Header names, tokens and host names compare case-insensitively in ASCII only.
inline std::string lower_ascii(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace quorvel::http
