/*
 * Checks two helpers. is_utf8 is tried at the edges of each sequence length and against overlong,
 * surrogate, cut-short and out-of-range forms. utf8_cut returns the longest prefix length, no more
 * than the limit, that ends between characters.
 */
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
  // NUL is accepted like any other ASCII byte. The rejected rows each break one rule that the case
  // name gives.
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

// A cut never leaves half a character behind; a text within the bound is kept whole.
TEST(Utf8, CutsOnlyBetweenCharacters) {
  struct Case {
    std::string text;
    std::size_t max_bytes, cut;
  };
  // In "x", a four-byte character, "y", the character fills bytes 1 to 4. A limit of 4 would split
  // it, so the cut falls back to 1; a limit of 5 takes it whole. A three-byte character under a
  // limit of 2 gives 0, so a cut may be empty.
  const Case cases[] = {
      {"abc", 5, 3},           {"abc", 3, 3},           {"abc", 2, 2},     {"a\xc3\xa9", 2, 1},
      {"a\xc3\xa9", 3, 3},   {"\xe4\xbc\x9a", 2, 0}, {"x\xf0\x9f\x8e\x99y", 4, 1}, {"x\xf0\x9f\x8e\x99y", 5, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_cut(c.text, c.max_bytes), c.cut) << c.text << " at " << c.max_bytes;
}

}  // namespace
}  // namespace quorvel
