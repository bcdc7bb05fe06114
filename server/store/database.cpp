/*
 * Opens the server's SQLite file, brings its schema up to date and hands out connections. Writers
 * use the shared read-write connection under a recursive mutex. Readers get one read-only
 * connection per thread and per database. A process-wide set of live database ids lets a thread
 * drop its read connections to databases that have since been destroyed. When opening fails on a
 * full disk, the spare reserve file is given up and preparation runs once more.
 */
#include "store/database.h"
#include "store/archive_store.h"
#include "store/editor_store.h"
#include "store/editorial_store.h"
#include "store/job_store.h"
#include "store/marks_store.h"
#include "store/meeting_store.h"
#include "store/search_store.h"
#include "store/settings.h"
#include "store/speaker_store.h"
#include "store/watch_store.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace quorvel {

// migrate skips every step at or below user_version and applies the rest in list order, so
// versions must rise down the list. A step already applied never runs again, so changing its SQL
// does not reach databases already past it.
const std::vector<Migration>& server_migrations() {
  static const std::vector<Migration> migrations = {
      {1, R"sql(
CREATE TABLE jobs (
  id TEXT PRIMARY KEY,
  seq INTEGER NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('queued', 'processing', 'complete', 'failed')),
  priority INTEGER NOT NULL DEFAULT 0,
  original_filename TEXT NOT NULL,
  file_size INTEGER NOT NULL,
  requested_model TEXT NOT NULL,
  model TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  completed_at TEXT,
  attempts INTEGER NOT NULL DEFAULT 0,
  lease_owner TEXT,
  lease_expires_at INTEGER,
  progress REAL NOT NULL DEFAULT 0,
  progress_message TEXT,
  error TEXT,
  options_json TEXT NOT NULL,
  input_blob TEXT NOT NULL,
  result_json TEXT
);
CREATE INDEX jobs_by_queue ON jobs (status, priority DESC, created_at, seq);
CREATE INDEX jobs_by_created ON jobs (created_at DESC, seq DESC);
CREATE TABLE job_files (
  job_id TEXT NOT NULL REFERENCES jobs (id) ON DELETE CASCADE,
  format TEXT NOT NULL,
  filename TEXT NOT NULL,
  PRIMARY KEY (job_id, filename)
);
CREATE TABLE model_downloads (
  name TEXT PRIMARY KEY,
  state TEXT NOT NULL CHECK (state IN ('downloading', 'downloaded', 'failed')),
  error TEXT,
  updated_at TEXT NOT NULL
);
)sql"},
      {2, kSettingsMigrationSql},
      {3, kSpeakerMigrationSql},
      {4, kWatchMigrationSql},
      {5, kEditorialMigrationSql},
      {6, kMeetingMigrationSql},
      {7, kJobInterruptionsMigrationSql},
      {8, std::string(kMarksMigrationSql) + kEditorToolsMigrationSql},
      {9, std::string(kSearchMigrationSql) + kSearchTriggersSql},
      {10, kSearchMeetingsMigrationSql},
      {11, kArchiveMigrationSql},
      {12, std::string(kSearchEditsMigrationSql) + kSearchLineRetoldTriggerSql},
      {13, kSearchMeetingTitleMigrationSql},
  };
  return migrations;
}

namespace {

// Databases alive now, so that a thread's read connections to closed ones can go.
std::mutex live_mutex;
// next_id only grows and ids are never reused, so a thread's cached reader keyed by an id can
// never be taken for a later Database.
std::set<std::uint64_t> live_ids;
std::uint64_t next_id = 0;

struct ThreadReaders {
  std::map<std::uint64_t, std::unique_ptr<SQLite::Database>> by_database;
};
// Owned by the thread: its read connections close when the thread exits, or at a later cache miss
// once their database is gone.
thread_local ThreadReaders readers;

// SQLite reports a shared-memory file it cannot grow as a disk I/O error, not as a full
// disk; on a disk with no room left that is what it is.
bool io_error_on_full_disk(const std::exception& e, const std::string& path) {
  const auto* db = dynamic_cast<const SQLite::Exception*>(&e);
  // The low byte of the extended code is the primary code, so variants such as a shared-memory
  // size error reduce to SQLITE_IOERR.
  if (!db || (db->getErrorCode() & 0xff) != SQLITE_IOERR) return false;
  std::error_code ec;
  const auto space = std::filesystem::space(std::filesystem::path(path).parent_path(), ec);
  // Under 1 MiB free in the file's folder counts as full. A failed space query counts as not full,
  // so the error is rethrown.
  return !ec && space.available < 1024 * 1024;
}

}  // namespace

// Erasing the id only marks the database gone. Each thread's connection to it is closed at that
// thread's next reader() miss.
Database::~Database() {
  std::lock_guard lock(live_mutex);
  live_ids.erase(id_);
}

ReadConnection Database::reader() {
  // Empty, memory and "file:" URI paths get no per-thread connection; reads hold the shared
  // connection's lock instead.
  if (shared_only_) return ReadConnection(lock(), db_);
  auto& mine = readers.by_database;
  auto it = mine.find(id_);
  if (it == mine.end()) {
    {
      std::lock_guard lock(live_mutex);
      // Pruning happens only on a cache miss, which is when a thread first reads a database.
      std::erase_if(mine, [](const auto& entry) { return !live_ids.count(entry.first); });
    }
    // NOMUTEX is enough here because the connection is used by this thread alone; the busy timeout
    // matches the writer's.
    auto conn = std::make_unique<SQLite::Database>(path_, SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX, kBusyTimeoutMs);
    it = mine.emplace(id_, std::move(conn)).first;
  }
  // An empty unique_lock: a thread's own connection needs no lock.
  return ReadConnection(std::unique_lock<std::recursive_mutex>(), *it->second);
}

Database::Database(const std::string& path, const std::vector<Migration>& migrations)
    : db_(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX, kBusyTimeoutMs),
      path_(path),
      shared_only_(path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0),
      reserve_(shared_only_ ? std::filesystem::path() : std::filesystem::path(path + ".reserve")) {
  {
    std::lock_guard lock(live_mutex);
    id_ = ++next_id;
    live_ids.insert(id_);
  }
  try {
    prepare(migrations);
  } catch (const std::exception& e) {
    // A server stopped by a full disk must start again to let its clients free the space.
    if (!(out_of_space_error(e) || io_error_on_full_disk(e, path_)) || !reserve_.release()) throw;
    std::cerr << "warning: the disk of " << path_ << " is full; its spare space is given up to open it\n";
    prepare(migrations);
  }
  // Runs after every successful open, so a reserve given up above, or on an earlier run, is
  // recreated once there is room.
  reserve_.refill();
}

void Database::prepare(const std::vector<Migration>& migrations) {
  // WAL lets the per-thread read connections read while the shared connection writes.
  db_.exec("PRAGMA journal_mode = WAL");
  db_.exec("PRAGMA synchronous = NORMAL");
  db_.exec("PRAGMA foreign_keys = ON");
  migrate(migrations);
}

int Database::schema_version() {
  auto guard = lock();
  return db_.execAndGet("PRAGMA user_version").getInt();
}

void Database::migrate(const std::vector<Migration>& migrations) {
  auto guard = lock();
  int current = db_.execAndGet("PRAGMA user_version").getInt();
  for (const auto& m : migrations) {
    if (m.version <= current) continue;
    // Each step and its user_version bump commit together, so a step that fails leaves
    // user_version at the last complete step.
    SQLite::Transaction tx(db_, SQLite::TransactionBehavior::IMMEDIATE);
    db_.exec(m.sql);
    db_.exec("PRAGMA user_version = " + std::to_string(m.version));
    tx.commit();
    current = m.version;
  }
}

}  // namespace quorvel
