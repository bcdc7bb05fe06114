#pragma once
// The server's routes over a temporary data folder with one editorial document, for
// the segment editor's tools.

#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api_fixture.h"
#include "store/editorial_store.h"

namespace quorvel::testing {

using json = nlohmann::json;

class EditorServices : public ApiFixture, public ::testing::Test {
 protected:
  EditorServices() : editorial(s.db) { doc_id = editorial.document_for_folder("/watch/in/Council", "Council").id; }

  // A segment whose watched file is `source`; its transcription job is long gone.
  std::string add_segment(const std::string& name, const std::filesystem::path& source) {
    return editorial.add_segment(doc_id, {source.string(), name, 100, 1}, "job-" + name).id;
  }

  static std::set<std::string> texts(const json& list, const char* key) {
    std::set<std::string> out;
    for (const auto& item : list) out.insert(item.at(key).get<std::string>());
    return out;
  }

  EditorialStore editorial;
  std::string doc_id;
};

}  // namespace quorvel::testing
