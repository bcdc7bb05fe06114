#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "core/clock.h"
#include "models/model_catalog.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

nlohmann::json entry(ModelCatalog& c, const std::string& name) {
  for (const auto& m : c.list())
    if (m["name"] == name) return m;
  return nullptr;
}

TEST(ModelCatalog, DownloadOutcomesAreRecorded) {
  struct Case {
    const char* name;
    std::string mirror;
    Fetcher fetcher;
    std::string state;
    std::string error_part;
  };
  const Case cases[] = {
      {"no mirror", "", [](const std::string&, const fs::path&) { FAIL() << "must not fetch"; }, "failed",
       "--model-mirror"},
      {"mirror unreachable", "http://127.0.0.1:9/",
       [](const std::string&, const fs::path&) { throw std::runtime_error("Cannot reach the model mirror"); }, "failed",
       "Cannot reach"},
      {"fetched", "http://127.0.0.1:9/models/",
       [](const std::string& url, const fs::path& dest) {
         EXPECT_EQ(url, "http://127.0.0.1:9/models/ggml-tiny.bin");
         std::ofstream(dest) << "weights";
       },
       "downloaded", ""},
  };
  for (const auto& c : cases) {
    const auto root = fs::temp_directory_path() / ("models-" + new_id());
    Database db(":memory:");
    BlobStore blobs(root);
    {
      ModelCatalog catalog(db, blobs, "builtin-engine", c.mirror, c.fetcher);
      EXPECT_EQ(catalog.list()[0]["name"], "builtin-engine");
      EXPECT_EQ(catalog.list()[0]["downloaded"], true);
      EXPECT_EQ(entry(catalog, "tiny")["downloaded"], false) << c.name;
      EXPECT_EQ(catalog.start_download("tiny").value()["status"], "downloading") << c.name;
      catalog.join();
      auto tiny = entry(catalog, "tiny");
      EXPECT_EQ(tiny["download_state"], c.state) << c.name;
      EXPECT_EQ(tiny["downloaded"], c.state == "downloaded") << c.name;
      if (!c.error_part.empty()) {
        EXPECT_NE(tiny.value("download_error", "").find(c.error_part), std::string::npos) << c.name;
      }
      EXPECT_EQ(fs::exists(blobs.models() / "ggml-tiny.bin"), c.state == "downloaded") << c.name;
      EXPECT_FALSE(fs::exists(blobs.models() / "ggml-tiny.bin.part")) << c.name;
      // Whatever was fetched, jobs run on the engine that is built in.
      EXPECT_EQ(catalog.engine_for("tiny"), "builtin-engine");
    }
    fs::remove_all(root);
  }
}

TEST(ModelCatalog, KnowsOnlyItsNames) {
  Database db(":memory:");
  const auto root = fs::temp_directory_path() / ("models-" + new_id());
  BlobStore blobs(root);
  ModelCatalog catalog(db, blobs, "builtin-engine", "", [](const std::string&, const fs::path&) {});
  for (const char* n : {"tiny", "base", "small", "medium", "large-v3", "builtin-engine"})
    EXPECT_TRUE(catalog.knows(n)) << n;
  for (const char* n : {"large", "Base", "", "../base"}) EXPECT_FALSE(catalog.knows(n)) << n;
  EXPECT_EQ(catalog.start_download("builtin-engine").value()["status"], "downloaded");
  fs::remove_all(root);
}

}  // namespace
}  // namespace quorvel
