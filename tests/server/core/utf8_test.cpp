#include <gtest/gtest.h>

#include <string>

#include "core/utf8.h"

namespace quorvel {
namespace {

// The edges of each sequence length, and the forms the JSON writer refuses.
TEST(Utf8, AcceptsWellFormedTextOnly) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"empty", "", true},
      {"ASCII with a NUL", std::string("a\0b", 3), true},
      {"two bytes, lowest", "\xc2\x80", true},
      {"three bytes, lowest", "\xe0\xa0\x80", true},
      {"last before the surrogates", "\xed\x9f\xbf", true},
      {"first after the surrogates", "\xee\x80\x80", true},
      {"four bytes, highest code point", "\xf4\x8f\xbf\xbf", true},
      {"mixed scripts", "Réunion مجلس βάση 会议 🎙", true},
      {"lone continuation byte", "\x80", false},
      {"0xff", "a\xff", false},
      {"cut two-byte sequence", "b\xc3" "ase", false},
      {"cut at the end", "\xe2\x82", false},
      {"overlong two bytes", "\xc0\xaf", false},
      {"overlong two bytes, C1", "\xc1\xbf", false},
      {"overlong three bytes", "\xe0\x9f\xbf", false},
      {"overlong four bytes", "\xf0\x8f\xbf\xbf", false},
      {"surrogate half", "\xed\xa0\x80", false},
      {"past U+10FFFF", "\xf4\x90\x80\x80", false},
      {"lead byte 0xf5", "\xf5\x80\x80\x80", false},
      {"continuation missing inside", "\xe2\x28\xa1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_utf8(c.text), c.valid) << c.name;
}

}  // namespace
}  // namespace quorvel
