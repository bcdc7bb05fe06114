/*
 * Tests the model download routes and the model store. HeldMirror stands in for the download
 * fetcher. It blocks each manifest fetch until release is called, counts those fetches, and
 * answers with a manifest whose files all hold "weights". Requests can therefore be checked while
 * a download is still in flight. Other tests check the answer for each model name, the failure
 * reason when no mirror is set, and which earlier states let begin_download start.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "api_harness.h"
#include "services_fixture.h"
#include "store/model_store.h"

namespace quorvel {
namespace {

using testing::body_json;
using testing::call;
namespace fs = std::filesystem;

// A mirror that holds every fetch until the test lets it go, and counts them.
struct HeldMirror {
  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  // Atomic, because fetches run on download threads while the test thread reads the count.
  std::atomic<int> fetches{0};

  // Holds the manifest; every file it lists holds "weights".
  Fetcher fetcher() {
    return [this](const std::string& url, const fs::path& dest, std::uint64_t, const std::function<bool()>&) {
      // Only manifest fetches are held and counted. File fetches write their contents at once.
      if (!url.ends_with("/manifest.json")) {
        std::ofstream(dest) << "weights";
        return;
      }
      ++fetches;
      std::unique_lock lock(m);
      // The predicate covers spurious wakeups and a release that happened before the wait began.
      cv.wait(lock, [this] { return released; });
      auto files = nlohmann::json::array();
      // Each file claims size 7, the length of "weights", with that text's SHA-256.
      for (const char* name : {"model.bin", "config.json", "tokenizer.json", "vocabulary.txt"})
        files.push_back({{"name", name}, {"size", 7}, {"sha256", weights_sum}});
      std::ofstream(dest) << nlohmann::json{{"files", files}}.dump();
    };
  }
  // printf weights | sha256sum
  const std::string weights_sum = "9a129038d9a00aed0cf6a7ea059ca50a813449061ab87848cf1a13eafdf33b2c";
  void release() {
    // The flag is set under the lock, so a waiting fetch cannot test the predicate and then miss
    // the notify.
    std::lock_guard lock(m);
    released = true;
    cv.notify_all();
  }
};

nlohmann::json listed(const http::Router& router, const std::string& name) {
  for (const auto& m : body_json(call(router, "GET", "/api/models")))
    if (m["name"] == name) return m;
  // Returns JSON null when the name is not listed, so a test's key comparisons then fail instead
  // of crashing.
  return nullptr;
}

TEST(ModelRoutes, ManyRequestsForOneModelStartOneDownloadAndAnswerAtOnce) {
  HeldMirror mirror;
  testing::TestServices s({{}, "http://127.0.0.1:9", mirror.fetcher()});
  std::vector<std::thread> clients;
  std::atomic<int> accepted{0};
  // Eight concurrent requests must all get 202 "downloading" while the single fetch is held, so
  // the route answers without waiting for the download.
  for (int i = 0; i < 8; ++i)
    clients.emplace_back([&] {
      const auto r = call(s.router, "POST", "/api/models/small/download");
      if (r.status == 202 && body_json(r)["status"] == "downloading") ++accepted;
    });
  for (auto& c : clients) c.join();  // every reply came while the fetch is still held
  EXPECT_EQ(accepted, 8);
  EXPECT_EQ(listed(s.router, "small")["download_state"], "downloading");
  mirror.release();
  s.models.join();
  // A single manifest fetch shows that the eight requests shared one download.
  EXPECT_EQ(mirror.fetches, 1);
  EXPECT_EQ(listed(s.router, "small")["downloaded"], true);
  // Once fetched, asking again fetches nothing.
  EXPECT_EQ(body_json(call(s.router, "POST", "/api/models/small/download"))["status"], "downloaded");
  s.models.join();
  EXPECT_EQ(mirror.fetches, 1);
}

TEST(ModelRoutes, AnswersEveryNameWithItsStatus) {
  testing::TestServices s;  // no mirror: a fetch fails with a reason
  struct Case {
    std::string name;
    int status;
    const char* answer;  // `status` key of a 202, or a word of the detail
  };
  // Names match exactly, so "Base" and "tiny.bin" are unknown, as is "large". builtin-engine needs
  // no download and answers "downloaded" at once.
  const Case cases[] = {
      {"builtin-engine", 202, "downloaded"},
      {"tiny", 202, "downloading"},
      {"nonsense", 404, "Unknown model: nonsense"},
      {"Base", 404, "Unknown model"},
      {"large", 404, "Unknown model"},
      {"tiny.bin", 404, "Unknown model"},
  };
  for (const auto& c : cases) {
    const auto r = call(s.router, "POST", "/api/models/" + c.name + "/download");
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    const auto body = body_json(r);
    if (c.status == 202)
      EXPECT_EQ(body["status"], c.answer) << c.name;
    else
      EXPECT_NE(body.value("detail", "").find(c.answer), std::string::npos) << c.name << ": " << r.body;
  }
  s.models.join();
  EXPECT_EQ(listed(s.router, "tiny")["download_state"], "failed");
  // The failure reason points to the --model-mirror option, since none was given.
  EXPECT_NE(listed(s.router, "tiny").value("download_error", "").find("--model-mirror"), std::string::npos);
}

TEST(ModelStore, ADownloadStartsOnlyFromNothingOrAFailure) {
  struct Case {
    const char* name;
    std::optional<ModelState> before;
    bool starts;
  };
  const Case cases[] = {
      {"never asked", std::nullopt, true},
      {"failed before", ModelState::Failed, true},
      {"running", ModelState::Downloading, false},
      {"done", ModelState::Downloaded, false},
  };
  for (const auto& c : cases) {
    // A fresh in-memory database per case, so no state carries over between cases.
    Database db(":memory:");
    ModelStore store(db);
    // Sets up the earlier outcome, with an error text attached.
    if (c.before) store.finish_download("tiny", *c.before, "earlier");
    EXPECT_EQ(store.begin_download("tiny"), c.starts) << c.name;
    // A second start is always refused: either the first call started the download, or the earlier
    // state did not allow it.
    EXPECT_FALSE(store.begin_download("tiny")) << c.name << ": a second start";
    const auto state = store.get("tiny");
    ASSERT_TRUE(state) << c.name;
    EXPECT_EQ(state->state, c.starts ? ModelState::Downloading : *c.before) << c.name;
    // Starting clears the earlier error. A refused start leaves the earlier state and its error in
    // place.
    EXPECT_EQ(state->error.has_value(), !c.starts) << c.name;
  }
}

}  // namespace
}  // namespace quorvel
