#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "http/fetch.h"
#include "loopback_mirror.h"
#include "models/model_catalog.h"
#include "models/model_manifest.h"
#include "temp_dir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LoopbackMirror;
using testing::TempDir;

// sha256 of the bytes, as the mirror's operator would write it (sha256sum).
std::string sum_of(const std::string& bytes) {
  // sha256_of_file reads a file, so the bytes are written to a temporary one first. Binary mode
  // keeps them unchanged.
  TempDir dir("quorvel-sum");
  std::ofstream(dir / "f", std::ios::binary) << bytes;
  return sha256_of_file(dir / "f");
}

// The files of a tiny converted model and its manifest, at `<name>/<file>`.
struct FakeModel {
  // model.bin is 200000 bytes, so that a trickled copy of it lasts far longer than any test. The
  // map's sorted keys fix the order of the manifest's entries.
  std::map<std::string, std::string> files = {{"model.bin", std::string(200000, 'w')},
                                              {"config.json", R"({"alignment_heads": []})"},
                                              {"tokenizer.json", R"({"model": {}})"},
                                              {"vocabulary.txt", "a\nb\n"}};

  nlohmann::json manifest() const {
    auto list = nlohmann::json::array();
    for (const auto& [name, bytes] : files) list.push_back({{"name", name}, {"size", bytes.size()}, {"sha256", sum_of(bytes)}});
    return {{"files", list}};
  }
  // The keys are request paths. The manifest is passed in so a test can serve an altered one next
  // to the real files.
  std::map<std::string, std::string> served(const std::string& model, const nlohmann::json& manifest) const {
    std::map<std::string, std::string> out;
    for (const auto& [name, bytes] : files) out["/" + model + "/" + name] = bytes;
    out["/" + model + "/manifest.json"] = manifest.dump();
    return out;
  }
};

// The byte limit and the cancellation check pass straight through to fetch_to_file. The stop test
// needs that check to end the transfer quickly.
const Fetcher kFetch = [](const std::string& url, const fs::path& destination, std::uint64_t max_bytes,
                          const std::function<bool()>& cancelled) {
  http::fetch_to_file(url, destination, {max_bytes, cancelled});
};

struct Data {
  // dir is declared first, so it exists before db and blobs are built from its path.
  Data() : db((dir.path() / "quorvel.db").string()), blobs(dir.path()) { fs::create_directories(blobs.models()); }
  ModelCatalog catalog(const std::string& mirror) {
    // There is no set-up folder and no runtime problem, so only the data folder can hold models. A
    // second catalog over the same database and folder stands in for a restart.
    return ModelCatalog(db, blobs, {"builtin-engine", {}, mirror, ""}, kFetch);
  }
  // Nothing but installed models: no partial folder, no stray file.
  std::vector<std::string> left() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(blobs.models())) names.push_back(e.path().filename().string());
    return names;
  }
  TempDir dir{"quorvel-download"};
  Database db;
  BlobStore blobs;
};

nlohmann::json entry(ModelCatalog& c, const std::string& name) {
  for (const auto& m : c.list())
    if (m["name"] == name) return m;
  return nullptr;
}

TEST(ModelDownload, AModelFromTheMirrorIsCheckedAndInstalled) {
  const FakeModel model;
  LoopbackMirror mirror(model.served("tiny", model.manifest()));
  Data d;
  {
    // The first catalog lives only inside this block, so it is gone before the restart below.
    auto catalog = d.catalog(mirror.url() + "/");
    EXPECT_EQ(entry(catalog, "tiny")["downloaded"], false);
    EXPECT_EQ(catalog.start_download("tiny").value()["status"], "downloading");
    catalog.join();
    const auto m = entry(catalog, "tiny");
    EXPECT_EQ(m["download_state"], "downloaded") << m.dump();
    EXPECT_EQ(m["downloaded"], true);
    EXPECT_EQ(m["usable"], true);
    EXPECT_EQ(*catalog.locate("tiny"), d.blobs.models() / "tiny");
    // The files on disk must have the sizes the manifest gives.
    for (const auto& [name, bytes] : model.files) EXPECT_EQ(fs::file_size(d.blobs.models() / "tiny" / name), bytes.size());
    // A downloaded model takes German, unlike the built-in engine.
    EXPECT_TRUE(catalog.job_model("tiny", "de"));
  }
  EXPECT_EQ(d.left(), std::vector<std::string>{"tiny"});
  // Listed as installed after a restart, from its folder.
  auto again = d.catalog(mirror.url());
  EXPECT_EQ(entry(again, "tiny")["downloaded"], true);
  // A model found installed at start answers "downloaded" without sending the mirror a single
  // request.
  const int before = mirror.requests();
  EXPECT_EQ(again.start_download("tiny").value()["status"], "downloaded");
  again.join();
  EXPECT_EQ(mirror.requests(), before);
}

TEST(ModelDownload, ABrokenMirrorFailsWithItsReasonAndLeavesNothing) {
  const FakeModel model;
  struct Case {
    const char* name;
    std::function<std::map<std::string, std::string>()> served;
    const char* reason_has;
  };
  // Builds each case from the good manifest and files, lets the case change either, then serves
  // the manifest again in its changed form. A manifest the case removed stays removed. model is
  // captured by reference; it is declared above the cases and outlives them.
  const auto with = [&](auto change) {
    return [&model, change] {
      auto manifest = model.manifest();
      auto served = model.served("small", manifest);
      change(manifest, served);
      if (served.count("/small/manifest.json")) served["/small/manifest.json"] = manifest.dump();
      return served;
    };
  };
  using Served = std::map<std::string, std::string>;
  // Each case breaks one thing. Changing byte 7 keeps model.bin's size but spoils its sum. A
  // vocabulary of "a\n" has 2 of the 4 bytes listed. Three extra spaces make config.json exceed
  // its listed size. A manifest name with path parts, and a manifest without model.bin, are both
  // refused.
  const Case cases[] = {
      {"a wrong sum", with([](nlohmann::json&, Served& s) { s["/small/model.bin"][7] = 'x'; }),
       "model.bin does not match its sha256"},
      {"a missing file", with([](nlohmann::json&, Served& s) { s.erase("/small/tokenizer.json"); }),
       "small/tokenizer.json: The model mirror answered HTTP 404"},
      {"a short file", with([](nlohmann::json&, Served& s) { s["/small/vocabulary.txt"] = "a\n"; }),
       "vocabulary.txt has 2 bytes; the manifest says 4"},
      {"a longer file", with([](nlohmann::json&, Served& s) { s["/small/config.json"] += "   "; }),
       "more than the"},
      {"no manifest", with([](nlohmann::json&, Served& s) { s.erase("/small/manifest.json"); }), "HTTP 404"},
      {"a manifest naming a path", with([](nlohmann::json& m, Served&) { m["files"][0]["name"] = "../../evil"; }),
       "does not take: \"../../evil\""},
      {"a manifest without model.bin",
       with([](nlohmann::json& m, Served&) {
         auto& files = m["files"];
         for (auto it = files.begin(); it != files.end(); ++it)
           if ((*it)["name"] == "model.bin") {
             files.erase(it);
             break;
           }
       }),
       "lacks model.bin"},
  };
  // Each case uses a fresh mirror and data folder. An empty folder afterwards shows that every
  // partial file of the failed download was removed.
  for (const auto& c : cases) {
    LoopbackMirror mirror(c.served());
    Data d;
    auto catalog = d.catalog(mirror.url());
    EXPECT_EQ(catalog.start_download("small").value()["status"], "downloading") << c.name;
    catalog.join();
    const auto m = entry(catalog, "small");
    EXPECT_EQ(m["download_state"], "failed") << c.name;
    EXPECT_EQ(m["downloaded"], false) << c.name;
    EXPECT_NE(m.value("download_error", "").find(c.reason_has), std::string::npos) << c.name << ": " << m.dump();
    EXPECT_TRUE(d.left().empty()) << c.name << ": " << d.left().front();
  }
}

TEST(ModelDownload, AnUnreachableMirrorFailsWithItsReason) {
  unsigned short port = 0;
  { port = static_cast<unsigned short>(std::stoi(LoopbackMirror({}).url().substr(17))); }  // closed again: nobody listens
  Data d;
  auto catalog = d.catalog("http://127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(catalog.start_download("medium").value()["status"], "downloading");
  catalog.join();
  const auto m = entry(catalog, "medium");
  EXPECT_EQ(m["download_state"], "failed");
  EXPECT_NE(m.value("download_error", "").find("Cannot reach the model mirror"), std::string::npos) << m.dump();
  EXPECT_TRUE(d.left().empty());
}

TEST(ModelDownload, AStopCancelsATricklingDownloadAtOnceAndLeavesNoPartialFiles) {
  const FakeModel model;
  // Only model.bin trickles. The manifest and the other files arrive at once.
  LoopbackMirror mirror(model.served("large-v3", model.manifest()), "/large-v3/model.bin");
  Data d;
  auto catalog = d.catalog(mirror.url());
  EXPECT_EQ(catalog.start_download("large-v3").value()["status"], "downloading");
  // Under way: the manifest is in, model.bin comes a byte every 200 ms.
  bool fetching = false;
  // Waits up to 100 × 50 ms, 5 s in all, for a model.bin to appear in any folder under models.
  // That shows the trickled fetch has begun.
  for (int i = 0; i < 100 && !fetching; ++i) {
    std::this_thread::sleep_for(50ms);
    for (const auto& e : fs::directory_iterator(d.blobs.models()))
      fetching = fetching || fs::exists(e.path() / "model.bin");
  }
  ASSERT_TRUE(fetching);
  const auto start = std::chrono::steady_clock::now();
  // stop must return within 1 s, though the 200000-byte body at 200 ms a byte would take 40000 s.
  // After it returns, no partial files may remain and the entry must be failed with a reason that
  // says it stopped.
  catalog.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_TRUE(d.left().empty()) << d.left().front();
  const auto m = entry(catalog, "large-v3");
  EXPECT_EQ(m["download_state"], "failed");
  EXPECT_NE(m.value("download_error", "").find("stopped"), std::string::npos) << m.dump();
}

}  // namespace
}  // namespace quorvel
