#pragma once
// JSON parsers, serializers and the code that walks a parsed value recurse once per
// level, so a text of nothing but brackets can exhaust a thread's stack. Every JSON
// text from a client or from disk is measured here before anything parses it.

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvel {

// Deeper than any record the server reads or writes, far below what a stack holds.
inline constexpr std::size_t kMaxJsonDepth = 64;

// True when arrays and objects in `text` nest deeper than `max_depth`. Brackets inside
// strings do not count; the text need not be valid JSON.
inline bool json_too_deep(std::string_view text, std::size_t max_depth = kMaxJsonDepth) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > max_depth) return true;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return false;
}

// Parses without exceptions; a discarded value when `text` is not JSON or nests too deep.
inline nlohmann::json parse_json_bounded(std::string_view text) {
  if (json_too_deep(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace quorvel
