#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel {

// Whether `text` is well-formed UTF-8: every sequence complete, none overlong, no UTF-16
// surrogate halves, nothing past U+10FFFF. What comes in from a request is checked with
// this where it enters, so that no handler stores or echoes bytes the JSON writer refuses.
bool is_utf8(std::string_view text);

// The longest length up to `max_bytes` at which `text` can be cut without splitting a
// character: a short text's whole length.
std::size_t utf8_cut(std::string_view text, std::size_t max_bytes);

}  // namespace quorvel
