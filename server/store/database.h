#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <nlohmann/json_fwd.hpp>

#include "core/out_of_space.h"
#include "store/space_reserve.h"

namespace quorvel {

// One schema step; steps run in order and `PRAGMA user_version` records how far.
struct Migration {
  int version;
  std::string sql;
};

// All migrations of the server. Later domains append their own steps here.
const std::vector<Migration>& server_migrations();

// One atomic step: holds the database for its caller and runs inside BEGIN IMMEDIATE,
// so a writer never fails half-way on a lock upgrade. Rolls back when it goes out of
// scope without commit(). Transactions do not nest.
class Transaction {
 public:
  Transaction(std::unique_lock<std::recursive_mutex> lock, SQLite::Database& db)
      : lock_(std::move(lock)), db_(db), tx_(db, SQLite::TransactionBehavior::IMMEDIATE) {}

  SQLite::Database& db() { return db_; }
  void commit() { tx_.commit(); }

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  SQLite::Database& db_;
  SQLite::Transaction tx_;
};

// A connection to read on. Holds the database's lock only when it is the shared
// connection (a memory database has no other).
class ReadConnection {
 public:
  ReadConnection(std::unique_lock<std::recursive_mutex> lock, SQLite::Database& db) : lock_(std::move(lock)), db_(db) {}
  SQLite::Database& handle() { return db_; }

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  SQLite::Database& db_;
};

// How long a statement waits for another program's lock on the file before it gives up
// (and the request answers 503): the writer lock is held meanwhile, so every other write
// of the server queues behind it.
inline constexpr int kBusyTimeoutMs = 2000;

// The SQLite connection of the server: WAL, foreign keys, a busy timeout. SQLite
// runs in serialized mode, but statements and transactions of one caller must not
// interleave with another's, so a store holds `lock()` around each statement and
// takes `transaction()` for a change of several. Only the stores (and the settings
// functions) reach the connection, its lock or a statement on it: everything else
// calls a store, and a handler that tries to prepare a statement does not compile.
// Tests reach it through DatabaseTestAccess (tests/server/database_access.h).
class Database {
 public:
  // ":memory:" for tests.
  explicit Database(const std::string& path, const std::vector<Migration>& migrations = server_migrations());

  int schema_version();
  // Changes every time this server writes anything: a cheap "has anything changed?"
  std::uint64_t change_count() { return static_cast<std::uint32_t>(db_.getTotalChanges()); }

  ~Database();

 private:
  friend class ArchiveStore;
  friend class EditorStore;
  friend class EditorialStore;
  friend class JobStore;
  friend class MarksStore;
  friend class MeetingStore;
  friend class ModelStore;
  friend class SearchStore;
  friend class SpeakerStore;
  friend class WatchStore;
  friend std::optional<nlohmann::json> read_setting(Database& db, std::string_view key);
  friend void write_setting(Database& db, std::string_view key, const nlohmann::json& value);
  friend class DatabaseTestAccess;

  SQLite::Database& handle() { return db_; }
  std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex_); }
  // Every change that spans more than one statement goes through one of these.
  Transaction transaction() { return Transaction(lock(), db_); }
  // For reads outside any transaction: the calling thread's own read-only connection to
  // the file, so readers do not wait for each other or for the writer (WAL). Sees only
  // committed data, so never call it while holding lock() in the middle of a change.
  ReadConnection reader();
  // For a change that frees space (a delete): should the disk be too full for its
  // journal, the spare file is given up and the change runs once more, so that freeing
  // space never needs space. A job's files go before its row, so that the row's change
  // finds the room they left. The spare file comes back once the disk has room for it.
  template <class Change>
  auto freeing(Change&& change) -> decltype(change()) {
    try {
      auto done = change();
      reserve_.refill();
      return done;
    } catch (const std::exception& e) {
      if (!out_of_space_error(e) || !reserve_.release()) throw;
    }
    return change();
  }
  void prepare(const std::vector<Migration>& migrations);
  void migrate(const std::vector<Migration>& migrations);

  SQLite::Database db_;
  std::recursive_mutex mutex_;
  std::string path_;
  bool shared_only_ = false;  // memory databases are read on the shared connection
  SpaceReserve reserve_;
  std::uint64_t id_ = 0;
};

}  // namespace quorvel
