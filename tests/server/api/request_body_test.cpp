/*
 * Table tests for the request-body helpers: checked_name must trim surrounding whitespace, refuse
 * blank, over-long and control-bearing names with a 400, and count length in UTF-16 units.
 * json_body must accept only a JSON object and carry the caller's detail text into its 400.
 */
#include <gtest/gtest.h>

#include "api/request_body.h"

namespace quorvel {
namespace {

// Builds long test inputs by concatenation; a count of zero or less gives an empty string.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(CheckedName, TrimsAndCountsAsTheClientDoes) {
  struct Case {
    std::string raw;
    std::optional<std::string> accepted;  // nothing: a 400
  };
  const std::string e_acute = "\xC3\xA9";        // one UTF-16 unit
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  // Fifty emoji make 100 UTF-16 units, exactly the limit, while 51 make 102, so the limit is
  // counted in UTF-16 units rather than in bytes or code points.
  const std::string fifty_emoji = repeat(emoji, 50), fifty_one_emoji = repeat(emoji, 51);
  const Case cases[] = {
      {"  Alice ", "Alice"},
      {"\tBob\n", "Bob"},
      {"Mary Ann", "Mary Ann"},
      {"", std::nullopt},
      {" \t\n ", std::nullopt},
      {std::string(100, 'x'), std::string(100, 'x')},
      {std::string(101, 'x'), std::nullopt},
      {std::string(100, 'x') + "   ", std::string(100, 'x')},
      {repeat(e_acute, 100), repeat(e_acute, 100)},
      {repeat(e_acute, 101), std::nullopt},
      {fifty_emoji, fifty_emoji},
      {fifty_one_emoji, std::nullopt},
      {std::string("Ann\0e", 5), std::nullopt},
      {"Ann\nMarie", std::nullopt},
      {"Ann\x1b[2J", std::nullopt},
      {"Ann\x7f", std::nullopt},
      {"Ann\xc2\x85", std::nullopt},
      {"Ann\xc2\xa0Marie", "Ann\xc2\xa0Marie"},  // a no-break space is no control
  };
  for (const auto& c : cases) {
    const auto r = checked_name(c.raw);
    // ASSERT stops the test at the first mismatch, so *c.accepted is never read for a case that
    // expected a refusal.
    ASSERT_EQ(r.ok(), c.accepted.has_value()) << "[" << c.raw << "]";
    if (r)
      EXPECT_EQ(*r, *c.accepted);
    else
      EXPECT_EQ(r.error().status, 400);
  }
}

TEST(JsonBody, OnlyAnObjectIsABody) {
  const std::pair<const char*, bool> cases[] = {
      {"{}", true}, {"{\"a\": 1}", true}, {"", false}, {"[]", false}, {"1", false}, {"{", false}, {"null", false},
  };
  for (const auto& [text, ok] : cases) {
    http::Request req;
    req.body = text;
    const auto r = json_body(req, "needs an object");
    EXPECT_EQ(r.ok(), ok) << text;
    if (!r) {
      EXPECT_EQ(r.error().status, 400);
      EXPECT_EQ(r.error().detail, "needs an object");
    }
  }
}

}  // namespace
}  // namespace quorvel
