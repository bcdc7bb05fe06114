#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

namespace quorvel {

// One schema step; steps run in order and `PRAGMA user_version` records how far.
struct Migration {
  int version;
  std::string sql;
};

// All migrations of the server. Later domains append their own steps here.
const std::vector<Migration>& server_migrations();

// The SQLite connection of the server: WAL, foreign keys, a busy timeout. SQLite
// runs in serialized mode, but statements and transactions of one caller must not
// interleave with another's, so callers hold `lock()` around their work.
class Database {
 public:
  // ":memory:" for tests.
  explicit Database(const std::string& path, const std::vector<Migration>& migrations = server_migrations());

  SQLite::Database& handle() { return db_; }
  std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex_); }
  int schema_version();

 private:
  void migrate(const std::vector<Migration>& migrations);

  SQLite::Database db_;
  std::recursive_mutex mutex_;
};

}  // namespace quorvel
