// The network filter the shell installs in the web view, evaluated the way the engine applies
// content-blocker rules: in order, a matching "block" blocks, a matching
// "ignore-previous-rules" lifts every earlier match; url-filter is a case-insensitive regex.

#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "config/app_config.h"

namespace velmora {
namespace {

bool blocked(const nlohmann::json& rules, const std::string& url) {
  bool block = false;
  for (const auto& rule : rules) {
    std::regex filter(rule["trigger"]["url-filter"].get<std::string>(), std::regex::ECMAScript | std::regex::icase);
    if (!std::regex_search(url, filter)) continue;
    // Any other action type leaves the result unchanged.
    std::string action = rule["action"]["type"];
    if (action == "block")
      block = true;
    else if (action == "ignore-previous-rules")
      block = false;
  }
  return block;
}

struct UrlCase {
  const char* url;
  bool allowed;
};

void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.url; }

class NetworkFilter : public ::testing::TestWithParam<UrlCase> {
 protected:
  // The rules come from build_context with an empty AssetTable, parsed once into a function-local
  // static that every case shares.
  static nlohmann::json rules() {
    static const config::AssetTable empty({}, {}, {});
    static const nlohmann::json parsed = nlohmann::json::parse(config::build_context(empty).content_filter_json);
    return parsed;
  }
};

TEST_P(NetworkFilter, AdmitsOnlyLocalAndPrivateHostsOverPlainSchemes) {
  EXPECT_EQ(!blocked(rules(), GetParam().url), GetParam().allowed) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Urls, NetworkFilter,
    ::testing::Values(UrlCase{"http://localhost:8765/api/health", true},
                      UrlCase{"http://127.0.0.1:8765/api/health", true},
                      UrlCase{"ws://127.0.0.1:8765/api/jobs/1/progress", true}, UrlCase{"ws://localhost:1/", true},
                      UrlCase{"http://192.168.3.4:8765/api/health", true},
                      UrlCase{"ws://192.168.3.4:8765/api/jobs/1/progress", true},
                      UrlCase{"http://192.168.255.255/", true}, UrlCase{"HTTP://LOCALHOST:8765/", true},
                      UrlCase{"http://192.168.1:8765/", false}, UrlCase{"http://192.168.1.2.example.com/", false},
                      UrlCase{"http://10.0.0.1:8765/", false}, UrlCase{"http://172.16.0.1:8765/", false},
                      UrlCase{"http://127.0.0.2:8765/", false}, UrlCase{"http://localhost.example.com/", false},
                      UrlCase{"http://127.0.0.1.example.com/", false}, UrlCase{"http://127.0.0.1@example.com/", false},
                      UrlCase{"https://127.0.0.1:8765/", false}, UrlCase{"https://localhost:8765/", false},
                      UrlCase{"https://192.168.3.4:8765/", false}, UrlCase{"wss://127.0.0.1:8765/", false},
                      UrlCase{"wss://192.168.3.4:8765/", false}, UrlCase{"https://example.com/", false},
                      UrlCase{"app://localhost/assets/index.js", true}, UrlCase{"blob:app://localhost/5d1c", true}));

}  // namespace
}  // namespace velmora
