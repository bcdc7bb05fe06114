#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// The name in plain ASCII for clients that read no UTF-8 file name: each other character
// is transliterated where the C library knows how ("ë" -> "e", "ß" -> "ss"), else '_'.
std::string ascii_transliteration(std::string_view utf8);

// A file name part made of the letters and digits of `text`, of any script, and the ASCII
// characters of `kept`; every run of other characters becomes one `separator`, none at
// either end. ASCII letters are lower-cased when `lower` is set, other letters too where the
// C library knows their lower case. At most `max_bytes` bytes, never cutting a character.
// Empty when `text` holds nothing it keeps.
std::string letter_slug(std::string_view text, char separator, bool lower, std::size_t max_bytes,
                        std::string_view kept = {});

}  // namespace quorvel
