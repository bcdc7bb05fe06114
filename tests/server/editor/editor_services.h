#pragma once
// The server's routes over a temporary data folder with one editorial document, for
// the segment editor's tools.

#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api_harness.h"
#include "services_fixture.h"
#include "store/editorial_store.h"

namespace quorvel::testing {

using json = nlohmann::json;

struct Reply {
  int status = 0;
  json body;
  std::string raw;
};

class EditorServices : public ::testing::Test {
 protected:
  EditorServices() : editorial(ts.db) { doc_id = editorial.document_for_folder("/watch/in/Council", "Council").id; }

  Reply req(const std::string& method, const std::string& target, const json& body = nullptr) {
    auto r = call(ts.router, method, target, body.is_null() ? std::string() : body.dump());
    Reply out{r.status, json(), r.body};
    if (!r.body.empty()) out.body = json::parse(r.body, nullptr, false);
    return out;
  }

  // A segment whose watched file is `source`; its transcription job is long gone.
  std::string add_segment(const std::string& name, const std::filesystem::path& source) {
    return editorial.add_segment(doc_id, {source.string(), name, 100, 1}, "job-" + name).id;
  }

  static std::set<std::string> texts(const json& list, const char* key) {
    std::set<std::string> out;
    for (const auto& item : list) out.insert(item.at(key).get<std::string>());
    return out;
  }

  TestServices ts;
  EditorialStore editorial;
  std::string doc_id;
};

}  // namespace quorvel::testing
