#include <gtest/gtest.h>

#include <string>

#include "core/log_text.h"

namespace quorvel {
namespace {

TEST(LogText, NamesCannotBreakOrForgeALine) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Council March.mp4", "Council March.mp4"},
      {"Sitzung M\xC3\xA4rz \xE4\xBC\x9A\xE8\xAD\xB0 \xF0\x9F\x98\x80",
       "Sitzung M\xC3\xA4rz \xE4\xBC\x9A\xE8\xAD\xB0 \xF0\x9F\x98\x80"},
      {"a\nwatch: forged.wav", "a\\nwatch: forged.wav"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
      // A backslash is doubled, so a name cannot pass for an escape either.
      {"a\\nb", "a\\\\nb"},
      // C1 controls and the Unicode line and paragraph separators.
      {"a\xC2\x85"
       "b\xC2\x9B"
       "c",
       "a\\u0085b\\u009bc"},
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9",
       "a\\u2028b\\u2029"},
      // Bytes that are not UTF-8: lone, cut short, overlong, surrogate.
      {"a\xFF"
       "b",
       "a\\xffb"},
      {"a\xC3", "a\\xc3"},
      {"\xC0\x8A", "\\xc0\\x8a"},
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(log_text(c.in), c.out) << c.out;
}

}  // namespace
}  // namespace quorvel
