#pragma once
// The one way a test or a benchmark reaches past the stores to the connection: to plant
// a row no request can write, to break a table or fill the disk on purpose, or to watch
// the statements a path prepares. The server's own code has no such door.

#include <mutex>

#include <SQLiteCpp/Database.h>

#include "store/database.h"

namespace quorvel {

class DatabaseTestAccess {
 public:
  static SQLite::Database& handle(Database& db) { return db.handle(); }
  static std::unique_lock<std::recursive_mutex> lock(Database& db) { return db.lock(); }
  static Transaction transaction(Database& db) { return db.transaction(); }
};

}  // namespace quorvel
