#pragma once

#include <string_view>

namespace quorvel {

// A decoded name from a request (a path parameter, a stored file name) that could name
// something outside its folder: empty, "." or "..", or holding a separator or a NUL.
constexpr bool is_unsafe_parameter(std::string_view value) {
  if (value.empty() || value == "." || value == "..") return true;
  for (char c : value)
    if (c == '/' || c == '\\' || c == '\0') return true;
  return false;
}

}  // namespace quorvel
