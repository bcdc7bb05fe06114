#pragma once
// The one fixture for handler tests: the server's services and every route over a
// temporary data folder and database file (TestServices), and call() that answers with
// the status and the body as JSON. Domain fixtures extend it with the records their
// tests start from; a gtest fixture adds ::testing::Test beside it.

#include <string>

#include <nlohmann/json.hpp>

#include "api_harness.h"
#include "services_fixture.h"

namespace quorvel::testing {

struct Reply {
  int status = 0;
  nlohmann::json body;  // null for an empty body or a file; discarded when not JSON
  http::Response raw;
};

class ApiFixture {
 public:
  explicit ApiFixture(ServicesOptions options = {}) : s(std::move(options)) {}

  // `body` goes out as its JSON text; null sends no body.
  Reply call(const std::string& method, const std::string& target, const nlohmann::json& body = nullptr,
             http::HeaderMap headers = {}) {
    return call_text(method, target, body.is_null() ? std::string() : body.dump(), std::move(headers));
  }

  // The body exactly as given, for bodies that are not JSON.
  Reply call_text(const std::string& method, const std::string& target, std::string body,
                  http::HeaderMap headers = {}) {
    auto r = testing::call(s.router, method, target, std::move(body), std::move(headers));
    Reply out{r.status, nullptr, r};
    if (!r.body.empty() && !r.file) out.body = nlohmann::json::parse(r.body, nullptr, false);
    return out;
  }

  TestServices s;
};

}  // namespace quorvel::testing
