/*
 * Checks the HTTP validator helpers and the database's read path. Entity tags are compared against
 * If-None-Match headers, and apply_validator turns an unchanged JSON reply to a GET into a
 * bodiless 304, tagging only such replies. The last test holds the database's write lock through a
 * test hook and expects a job listing to finish anyway. It builds a database file in the temp
 * directory and removes the file and its WAL side files when done.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <random>

#include "database_access.h"
#include "http/etag.h"
#include "new_job.h"
#include "store/job_store.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

TEST(EntityTag, NoneMatchNamesTheTag) {
  // The tag depends only on the body text: equal bodies give equal tags, and a single differing
  // element gives another.
  const std::string tag = http::entity_tag("[1,2,3]");
  EXPECT_NE(tag, http::entity_tag("[1,2,4]"));
  EXPECT_EQ(tag, http::entity_tag("[1,2,3]"));
  struct Case {
    std::string header;
    bool hit;
  };
  // A weak W/ prefix, a list that contains the tag, or * all match. An empty header, another tag,
  // the tag stripped of its quotes, or the tag with only an opening quote do not.
  const Case cases[] = {
      {tag, true},
      {"W/" + tag, true},
      {"\"other\", " + tag, true},
      {"*", true},
      {"", false},
      {"\"other\"", false},
      {tag.substr(1, tag.size() - 2), false},  // unquoted
      {"\"" + tag, false},
  };
  for (const auto& c : cases) EXPECT_EQ(http::none_match_hits(c.header, tag), c.hit) << c.header;
}

TEST(EntityTag, OnlyUnchangedJsonListsBecomeNotModified) {
  // A factory, so each case owns a fresh response for apply_validator to change. The tag is
  // computed from the same body the handler sends.
  const auto reply = [] { return http::Response::json(200, nlohmann::json::array({1, 2})); };
  const std::string tag = http::entity_tag(reply().body);
  struct Case {
    const char* name;
    const char* method;
    http::Response response;
    std::string if_none_match;
    int status;
    bool tagged;
  };
  // An older tag still gets a new etag with the full 200. Only GET replies with a JSON body are
  // tagged, so errors and 204s get no etag even when the header is *.
  const Case cases[] = {
      {"fresh poll", "GET", reply(), "", 200, true},
      {"same version", "GET", reply(), tag, 304, true},
      {"older version", "GET", reply(), "\"0000\"", 200, true},
      {"not a GET", "PUT", reply(), tag, 200, false},
      {"an error", "GET", http::Response::error(404, "Job not found"), "*", 404, false},
      {"not JSON", "GET", http::Response::no_content(), "*", 204, false},
  };
  for (const auto& c : cases) {
    http::Request req;
    req.method = c.method;
    if (!c.if_none_match.empty()) req.headers["if-none-match"] = c.if_none_match;
    http::Response res = c.response;
    http::apply_validator(req, res);
    EXPECT_EQ(res.status, c.status) << c.name;
    EXPECT_EQ(res.headers.count("etag") == 1, c.tagged) << c.name;
    // A 304 must carry no body.
    if (c.status == 304) {
      EXPECT_TRUE(res.body.empty()) << c.name;
    }
  }
}

// Listing must not wait for a writer that holds the database, nor for another reader.
TEST(ReadConnections, ListingDoesNotQueueBehindTheWriter) {
  std::random_device rd;
  // The random suffix keeps separate runs from sharing one database file.
  const auto path = std::filesystem::temp_directory_path() / ("quorvel-readers-" + std::to_string(rd()) + ".db");
  {
    Database db(path.string());
    JobStore jobs(db);
    jobs.create(testing::uploaded_job("a"));
    // change_count is sampled between two creates to show that a write moves it.
    const auto before = db.change_count();
    jobs.create(testing::uploaded_job("b"));
    EXPECT_NE(db.change_count(), before) << "a write must change the count";

    // The lock stays held until the explicit unlock below, so the listing runs while a writer owns
    // the database.
    auto held = DatabaseTestAccess::lock(db);  // a writer in the middle of its work
    auto listed = std::async(std::launch::async, [&] { return JobStore(db).list().size(); });
    // Waits at most two seconds. The lock is released before the checks, so a listing stuck on it
    // can still finish and get() does not hang.
    const auto state = listed.wait_for(2s);
    held.unlock();
    EXPECT_EQ(state, std::future_status::ready) << "the list waited for the lock";
    EXPECT_EQ(listed.get(), 2u);
  }
  // The inner scope closes the Database first. Then the main file and SQLite's write-ahead log and
  // shared-memory files are removed.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
}

}  // namespace
}  // namespace quorvel
