#pragma once
// What the statements prepared on one connection read and change, seen through SQLite's
// authorizer while the watch lives: lets a test say which columns a path never touches
// and that it writes nothing, whatever the path's statements look like.

#include <sqlite3.h>

#include <set>
#include <string>

#include <SQLiteCpp/Database.h>

namespace quorvel::testing {

class StatementWatch {
 public:
  explicit StatementWatch(SQLite::Database& db) : db_(db.getHandle()) { sqlite3_set_authorizer(db_, &note, this); }
  ~StatementWatch() { sqlite3_set_authorizer(db_, nullptr, nullptr); }
  StatementWatch(const StatementWatch&) = delete;
  StatementWatch& operator=(const StatementWatch&) = delete;

  std::set<std::string> reads;    // "table.column"
  std::set<std::string> changes;  // "INSERT table", "UPDATE table", "DELETE table", "BEGIN", ...

 private:
  static int note(void* self, int action, const char* a, const char* b, const char*, const char*) {
    auto& w = *static_cast<StatementWatch*>(self);
    const std::string first = a ? a : "", second = b ? b : "";
    switch (action) {
      case SQLITE_READ: w.reads.insert(first + "." + second); break;
      case SQLITE_INSERT: w.changes.insert("INSERT " + first); break;
      case SQLITE_UPDATE: w.changes.insert("UPDATE " + first); break;
      case SQLITE_DELETE: w.changes.insert("DELETE " + first); break;
      case SQLITE_TRANSACTION: w.changes.insert(first); break;
      default: break;
    }
    return SQLITE_OK;
  }
  sqlite3* db_;
};

}  // namespace quorvel::testing
