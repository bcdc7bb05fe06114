/*
 * Exercises Database and JobStore over SQLite, covering migrations and foreign keys, reopening a
 * file, and the job lifecycle of create, claim, complete or fail, recover, release and remove. A
 * claim records an owner and a lease length. complete, renew and release succeed only for the
 * job's current owner. recover puts running jobs back in the queue until their attempts are used,
 * then fails them. The last test runs four separate connections on one file to check that no job
 * is claimed twice.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include <SQLiteCpp/Statement.h>

#include "core/clock.h"
#include "database_access.h"
#include "store/job_store.h"

namespace quorvel {
namespace {

// Fills every NewJob field with fixed values; only the id varies, so tests tell jobs apart by it.
NewJob new_job(const std::string& id) {
  NewJob n;
  n.id = id;
  n.original_filename = "Sitzung.mp4";
  n.file_size = 123;
  n.requested_model = "base";
  n.model = "builtin";
  n.options_json = "{}";
  n.input_blob = "input.mp4";
  return n;
}

TEST(Database, MigratesOnceAndEnforcesForeignKeys) {
  Database db(":memory:");
  EXPECT_EQ(db.schema_version(), server_migrations().back().version);
  // A job_files row that points at a job id that does not exist must be rejected, which needs
  // foreign keys enforced on this connection.
  EXPECT_THROW(DatabaseTestAccess::handle(db).exec(
                   "INSERT INTO job_files (job_id, format, filename) VALUES ('none', 'txt', 'a.txt')"),
               SQLite::Exception);
  EXPECT_THROW(DatabaseTestAccess::handle(db).exec(
                   "INSERT INTO jobs (id, seq, status, original_filename, file_size, requested_model, "
                   "model, created_at, updated_at, options_json, input_blob) VALUES "
                   "('x', 1, 'done', 'a', 1, 'm', 'm', 't', 't', '{}', 'i')"),
               SQLite::Exception);
}

TEST(Database, ReopeningKeepsDataAndVersion) {
  // new_id makes the file name unique, so runs do not share a database file.
  const auto path = std::filesystem::temp_directory_path() / ("store-" + new_id() + ".db");
  {
    Database db(path.string());
    JobStore(db).create(new_job("a"));
  }
  {
    Database db(path.string());
    EXPECT_EQ(db.schema_version(), server_migrations().back().version);
    // Reads the journal mode back on the reopened connection, which must be WAL.
    EXPECT_EQ(DatabaseTestAccess::handle(db).execAndGet("PRAGMA journal_mode").getString(), "wal");
    EXPECT_TRUE(JobStore(db).get("a").has_value());
  }
  // WAL leaves -wal and -shm files beside the database; remove returns false for a file that is
  // absent rather than throwing.
  for (auto suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
}

TEST(JobStore, LifecycleAndListOrder) {
  Database db(":memory:");
  JobStore store(db);
  auto a = store.create(new_job("a"));
  auto b = store.create(new_job("b"));
  EXPECT_EQ(a.status, JobStatus::Queued);
  // seq follows creation order, one apart: a then b gives b.seq == a.seq + 1.
  EXPECT_EQ(b.seq, a.seq + 1);
  // A created_at that ends in 'Z' is a UTC timestamp.
  EXPECT_EQ(a.created_at.back(), 'Z');
  auto list = store.list();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "b");  // newest first

  // claim takes the oldest queued job, the reverse of list's order, marks it Processing and counts
  // one attempt.
  auto claimed = store.claim("w1", 60);
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->id, "a");  // oldest first
  EXPECT_EQ(claimed->status, JobStatus::Processing);
  EXPECT_EQ(claimed->attempts, 1);

  // complete checks the owner, so w2 cannot finish a job that w1 holds, and the job stays open for
  // w1's call.
  EXPECT_FALSE(store.complete("a", "w2", {{"duration", 1}}, {}, "e")) << "another owner must not finish it";
  EXPECT_TRUE(store.complete("a", "w1", {{"duration", 1}}, {{"txt", "a.txt"}}, "builtin"));
  EXPECT_EQ(store.get("a")->status, JobStatus::Complete);
  EXPECT_EQ(store.get("a")->progress, 1.0);
  EXPECT_TRUE(store.get("a")->completed_at);
  EXPECT_EQ((*store.result("a"))["duration"], 1);
  EXPECT_EQ(store.file_format("a", "a.txt"), "txt");
  // file_format matches on both the job and the filename, so a wrong name, or a job without that
  // file, gives nothing.
  EXPECT_FALSE(store.file_format("a", "b.txt"));
  EXPECT_FALSE(store.file_format("b", "a.txt"));

  // Claims b, the only job still queued.
  auto second = store.claim("w1", 60);
  ASSERT_TRUE(second);
  EXPECT_TRUE(store.fail("b", "w1", "Not a media file"));
  EXPECT_EQ(store.get("b")->error, "Not a media file");
  EXPECT_FALSE(store.result("b"));
  // With a complete and b failed, nothing is left queued, so claim returns empty.
  EXPECT_FALSE(store.claim("w1", 60));

  EXPECT_TRUE(store.remove("a"));
  EXPECT_FALSE(store.remove("a"));
  // After the job is removed, its file lookup finds nothing as well.
  EXPECT_FALSE(store.file_format("a", "a.txt"));
}

TEST(JobStore, RecoveryRequeuesUntilTheAttemptsAreUsedThenFails) {
  Database db(":memory:");
  JobStore store(db);
  store.create(new_job("a"));
  ASSERT_TRUE(store.claim("crashed-1", 60));
  store.mark_running("a", "crashed-1");
  // recover(false) takes back only jobs whose lease has ended; this one's 60 lease is still live.
  EXPECT_EQ(store.recover(false), 0) << "a live lease must be left alone";
  // On each pass, recover(true) takes back the running job even though its lease is live, and a
  // new owner claims it again, adding an attempt. After the loop the job has been claimed
  // kMaxAttempts times, so the final recover fails it instead of requeueing it.
  for (int attempt = 1; attempt < JobStore::kMaxAttempts; ++attempt) {
    EXPECT_EQ(store.recover(true), 1);
    EXPECT_EQ(store.get("a")->status, JobStatus::Queued) << attempt;
    const std::string owner = "crashed-" + std::to_string(attempt + 1);
    ASSERT_TRUE(store.claim(owner, 60));
    store.mark_running("a", owner);
  }
  EXPECT_EQ(store.recover(true), 1);
  auto job = store.get("a");
  EXPECT_EQ(job->status, JobStatus::Failed);
  EXPECT_FALSE(job->error.value_or("").empty());
}

TEST(JobStore, ExpiredLeaseReturnsToQueueAndOldOwnerLosesIt) {
  Database db(":memory:");
  JobStore store(db);
  store.create(new_job("a"));
  // A negative lease puts the expiry in the past, so recover(false) picks the job up straight
  // away.
  ASSERT_TRUE(store.claim("w1", -10));  // already expired
  EXPECT_EQ(store.recover(false), 1);
  EXPECT_EQ(store.get("a")->status, JobStatus::Queued);
  // After the requeue, w1 no longer owns the job, so its renew and its later complete are refused,
  // while w2's renew succeeds.
  EXPECT_FALSE(store.renew("a", "w1", 60));
  ASSERT_TRUE(store.claim("w2", 60));
  EXPECT_FALSE(store.complete("a", "w1", {}, {}, "e"));
  EXPECT_TRUE(store.renew("a", "w2", 60));
}

TEST(JobStore, ReleaseDoesNotUseAnAttempt) {
  Database db(":memory:");
  JobStore store(db);
  store.create(new_job("a"));
  ASSERT_TRUE(store.claim("w1", 60));
  EXPECT_TRUE(store.release("a", "w1"));
  ASSERT_TRUE(store.claim("w1", 60));
  // Two claims leave attempts at 1, so the release in between does not leave the first claim
  // counted.
  EXPECT_EQ(store.get("a")->attempts, 1);
}

// Separate connections to one file, as separate worker processes would have.
TEST(JobStore, ConcurrentWorkersNeverClaimOneJobTwice) {
  const auto path = std::filesystem::temp_directory_path() / ("claim-" + new_id() + ".db");
  constexpr int kJobs = 60;
  {
    Database db(path.string());
    JobStore store(db);
    for (int i = 0; i < kJobs; ++i) store.create(new_job("job" + std::to_string(i)));
  }
  std::mutex m;
  std::multiset<std::string> claimed;
  std::vector<std::thread> threads;
  // Each thread opens its own Database, so any exclusion between claims must come from the
  // database file and not from a shared object.
  for (int w = 0; w < 4; ++w) {
    threads.emplace_back([&, w] {
      Database db(path.string());
      JobStore store(db);
      // Each worker claims until the queue is empty; claimed jobs are never finished, so they stay
      // Processing under their live lease and cannot be claimed again.
      while (auto job = store.claim("w" + std::to_string(w), 60)) {
        // The mutex guards only the shared multiset; the claims themselves run concurrently.
        std::lock_guard lock(m);
        claimed.insert(job->id);
      }
    });
  }
  for (auto& t : threads) t.join();
  // A multiset keeps duplicates, so this size check together with a count of 1 for each id shows
  // that all 60 jobs were claimed exactly once.
  EXPECT_EQ(claimed.size(), static_cast<std::size_t>(kJobs));
  for (const auto& id : claimed) EXPECT_EQ(claimed.count(id), 1u) << id;
  for (auto suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
}

}  // namespace
}  // namespace quorvel
