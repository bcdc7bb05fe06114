/*
 * Router-level tests through the socketless call() helper. The health route must answer what the
 * client asks first. Every route with a path parameter must turn each hostile value into a 400
 * with a detail, while wrong methods give 405 and unknown paths give 404.
 */
#include <gtest/gtest.h>

#include "api_harness.h"
#include "services_fixture.h"

namespace quorvel {
namespace {

using testing::body_json;
using testing::call;

TEST(Health, AnswersWhatTheClientAsksFirst) {
  testing::TestServices s;
  const auto r = call(s.router, "GET", "/api/health");
  ASSERT_EQ(r.status, 200);
  const auto info = body_json(r);
  EXPECT_EQ(info["status"], "ok");
  EXPECT_TRUE(info["gpu"]["available"].is_boolean());
  EXPECT_FALSE(info["system"]["platform"].get<std::string>().empty());
}

// Every path parameter of every domain meets the same hostile rows: nothing it names
// reaches the data folder, and a wrong method or path is told apart from a bad value.
TEST(AllRoutes, RefuseHostileParametersAndWrongMethods) {
  testing::TestServices s;
  s.add_job("job1");
  struct Case {
    const char* method;
    std::string target;
    int status;
  };
  std::vector<Case> cases;
  // Dot segments, percent-encoded separators, an encoded NUL and a malformed escape; each is put
  // into every pattern below.
  const char* const hostile[] = {"..", "%2E%2E", "..%2Fquorvel.db", "..%5Cquorvel.db", "a%00b", "%zz"};
  const std::pair<const char*, std::string> patterns[] = {
      {"GET", "/api/jobs/{}"},
      {"GET", "/api/jobs/{}/result"},
      {"GET", "/api/jobs/job1/download/{}"},
      {"GET", "/api/jobs/{}/download/x.txt"},
      {"DELETE", "/api/jobs/{}"},
      {"POST", "/api/models/{}/download"},
      {"PUT", "/api/speakers/profiles/{}?name=A"},
      {"DELETE", "/api/speakers/profiles/{}"},
      {"POST", "/api/speakers/profiles/{}/feedback"},
  };
  for (const char* bad : hostile) {
    for (const auto& [method, pattern] : patterns) {
      const auto at = pattern.find("{}");
      // Replaces the two-character placeholder, e.g. /api/jobs/{}/result with .. gives
      // /api/jobs/../result, which is expected to fail the parameter check with 400 rather than
      // 404.
      cases.push_back({method, pattern.substr(0, at) + bad + pattern.substr(at + 2), 400});
    }
  }
  // Unencoded dot segments in the last case arrive as extra path segments and are expected to miss
  // every route, giving 404 rather than 400.
  const Case fixed[] = {
      {"PUT", "/api/jobs", 405},
      {"POST", "/api/health", 405},
      {"DELETE", "/api/config/watch", 405},
      {"GET", "/api/models/tiny/download", 405},
      {"PATCH", "/api/speakers/config", 405},
      {"GET", "/api/nothing", 404},
      {"GET", "/api/jobs/job1/download/../../quorvel.db", 404},
  };
  cases.insert(cases.end(), std::begin(fixed), std::end(fixed));
  for (const auto& c : cases) {
    const auto r = call(s.router, c.method, c.target);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.target << ": " << r.body;
    // Every refusal, whatever its status, must carry a non-empty detail in a JSON body.
    EXPECT_FALSE(body_json(r).value("detail", "").empty()) << c.method << " " << c.target;
  }
  EXPECT_EQ(call(s.router, "GET", "/api/jobs/job1").status, 200) << "the job itself is untouched";
}

}  // namespace
}  // namespace quorvel
