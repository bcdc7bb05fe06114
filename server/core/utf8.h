#pragma once

#include <string_view>

namespace quorvel {

// Whether `text` is well-formed UTF-8: every sequence complete, none overlong, no UTF-16
// surrogate halves, nothing past U+10FFFF. What comes in from a request is checked with
// this where it enters, so that no handler stores or echoes bytes the JSON writer refuses.
bool is_utf8(std::string_view text);

}  // namespace quorvel
