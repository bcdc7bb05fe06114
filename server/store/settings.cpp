/*
 * Keeps the server's settings as one JSON value per key, each read or write under the database's
 * lock; values are stored as their dumped text and parsed back with a bounded parse.
 */
#include "store/settings.h"

#include <SQLiteCpp/Statement.h>

#include <string>

#include "core/json_depth.h"

namespace quorvel {

std::optional<nlohmann::json> read_setting(Database& db, std::string_view key) {
  auto lock = db.lock();
  SQLite::Statement q(db.handle(), "SELECT value FROM settings WHERE key = :key");
  q.bind(":key", std::string(key));
  if (!q.executeStep()) return std::nullopt;
  auto value = parse_json_bounded(q.getColumn("value").getString());
  // Text that fails to parse reads the same as a key never written.
  if (value.is_discarded()) return std::nullopt;
  return value;
}

void write_setting(Database& db, std::string_view key, const nlohmann::json& value) {
  auto lock = db.lock();
  // An existing key has its value replaced in place, so a second write of a key is an update, not
  // a failure.
  SQLite::Statement q(db.handle(),
                      "INSERT INTO settings (key, value) VALUES (:key, :value) "
                      "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
  q.bind(":key", std::string(key));
  q.bind(":value", value.dump());
  q.exec();
}

}  // namespace quorvel
