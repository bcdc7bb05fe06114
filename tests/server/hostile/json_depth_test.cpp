/*
 * Checks the JSON nesting guard at three places. json_too_deep measures text without parsing it,
 * and parse_json_bounded refuses deep or broken text. The router measures bodies and form fields
 * before any handler runs. Stored settings and job results are measured again when they are read
 * back. kMaxJsonDepth is the boundary that each at-limit and one-past pair straddles.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Statement.h>

#include <string>

#include "../api_harness.h"
#include "core/json_depth.h"
#include "database_access.h"
#include "http/router.h"
#include "store/job_store.h"
#include "store/settings.h"

namespace quorvel {
namespace {

// brackets(3) gives "[[[]]]", three levels deep. objects(2) below gives {"a":{"a":1}}, two levels.
std::string brackets(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }
std::string objects(std::size_t depth) {
  std::string s;
  for (std::size_t i = 0; i < depth; ++i) s += "{\"a\":";
  s += "1";
  return s + std::string(depth, '}');
}

struct DepthCase {
  const char* name;
  std::string text;
  bool too_deep;
};

class JsonDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(JsonDepth, CountsOnlyRealNesting) { EXPECT_EQ(json_too_deep(GetParam().text), GetParam().too_deep); }

INSTANTIATE_TEST_SUITE_P(Cases, JsonDepth,
                         ::testing::Values(DepthCase{"flat", R"({"a":1,"b":[1,2,3]})", false},
                                           DepthCase{"arrays_at_limit", brackets(kMaxJsonDepth), false},
                                           DepthCase{"arrays_one_past", brackets(kMaxJsonDepth + 1), true},
                                           DepthCase{"objects_at_limit", objects(kMaxJsonDepth), false},
                                           DepthCase{"objects_one_past", objects(kMaxJsonDepth + 1), true},
                                           DepthCase{"hundred_thousand_unclosed", std::string(100000, '['), true},
                                           DepthCase{"siblings_do_not_add_up",
                                                     [] {
                                                       // Over ten thousand brackets appear here, but the
                                                       // deepest point is only 11 levels: the outer '['
                                                       // plus one group of ten.
                                                       std::string s = "[";
                                                       for (int i = 0; i < 1000; ++i) s += brackets(10) + ",";
                                                       return s + "1]";
                                                     }(),
                                                     false},
                                           DepthCase{"brackets_inside_a_string", "[\"" + std::string(1000, '[') + "\"]",
                                                     false},
                                           DepthCase{"escaped_quote_keeps_the_string_open",
                                                     "[\"\\\"" + std::string(1000, '{') + "\"]", false},
                                           DepthCase{"escaped_backslash_ends_the_string",
                                                     "[\"\\\\\"" + brackets(kMaxJsonDepth) + "]", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both too deep and truncated text come back as a discarded value instead of throwing. Ordinary
// text parses as usual.
TEST(JsonDepth, BoundedParseDiscardsTooDeepAndBrokenText) {
  EXPECT_TRUE(parse_json_bounded(brackets(100000)).is_discarded());
  EXPECT_TRUE(parse_json_bounded("{\"a\":").is_discarded());
  EXPECT_EQ(parse_json_bounded(R"({"a":[1,2]})"), nlohmann::json({{"a", {1, 2}}}));
}

// Every body and form field is measured before a handler can parse it.
TEST(JsonDepth, RouterRefusesDeepBodiesBeforeTheHandler) {
  http::Router router;
  int handled = 0;
  // This handler parses with plain nlohmann::json::parse, so a 400 for a deep body can only come
  // from the router's check. handled stays 0 when the router refuses.
  router.add("PUT", "/api/config/watch", [&](http::Request& r) {
    ++handled;
    return http::Response::json(200, nlohmann::json::parse(r.body));
  });
  router.add("POST", "/api/jobs", [&](http::Request&) {
    ++handled;
    return http::Response::no_content();
  });
  struct Case {
    const char* name;
    std::string body;
    std::map<std::string, std::string> form;
    int status;
  };
  const Case cases[] = {
      {"deep arrays", brackets(100000), {}, 400},
      {"deep objects", objects(60000), {}, 400},
      {"deep form field", "", {{"output_formats", brackets(5000)}}, 400},
      {"ordinary body", R"({"enabled":false})", {}, 200},
  };
  for (const auto& c : cases) {
    handled = 0;
    http::Request req;
    // An empty form selects the PUT route that reads the body. Otherwise the POST route is used,
    // whose field must be measured.
    req.method = c.form.empty() ? "PUT" : "POST";
    req.path = c.form.empty() ? "/api/config/watch" : "/api/jobs";
    req.body = c.body;
    req.form = c.form;
    auto m = router.match(req.method, req.path);
    ASSERT_EQ(m.kind, http::RouteMatch::Found);
    // Matching alone checks nothing, so the measuring happens inside invoke before the handler is
    // called.
    const auto res = http::Router::invoke(*m.route, req);
    EXPECT_EQ(res.status, c.status) << c.name;
    EXPECT_EQ(handled, c.status == 400 ? 0 : 1) << c.name;
    if (c.status == 400) {
      const auto body = testing::body_json(res);
      EXPECT_TRUE(body.contains("detail") && body["detail"].is_string()) << c.name;
    }
  }
}

// What the server wrote itself is measured again when read back: the file can change.
TEST(JsonDepth, StoredJsonTooDeepReadsAsMissing) {
  Database db(":memory:");
  write_setting(db, "watch", {{"enabled", true}});
  {
    // The lock and the raw handle let the test overwrite the stored value directly, skipping
    // write_setting, just as a change to the database file would.
    auto guard = DatabaseTestAccess::lock(db);
    SQLite::Statement q(DatabaseTestAccess::handle(db), "UPDATE settings SET value = :v WHERE key = 'watch'");
    q.bind(":v", brackets(100000));
    q.exec();
  }
  EXPECT_FALSE(read_setting(db, "watch").has_value());

  JobStore jobs(db);
  NewJob n;
  n.id = "j1";
  n.original_filename = "a.wav";
  n.requested_model = n.model = "base";
  n.options_json = "{}";
  n.input_blob = "input.wav";
  jobs.create(n);
  ASSERT_TRUE(jobs.claim("w", 60));
  ASSERT_TRUE(jobs.complete("j1", "w", {{"text", "hello"}}, {}, "test"));
  ASSERT_TRUE(jobs.result("j1").has_value());
  {
    auto guard = DatabaseTestAccess::lock(db);
    SQLite::Statement q(DatabaseTestAccess::handle(db), "UPDATE jobs SET result_json = :v WHERE id = 'j1'");
    q.bind(":v", objects(100000));
    q.exec();
  }
  EXPECT_FALSE(jobs.result("j1").has_value());
}

}  // namespace
}  // namespace quorvel
