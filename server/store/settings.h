#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/database.h"

namespace quorvel {

// The server's own settings: one JSON value per key in the `settings` table.
inline constexpr const char* kSettingsMigrationSql = R"sql(
CREATE TABLE settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)sql";

// Nothing when the key was never written or its stored text is not JSON.
std::optional<nlohmann::json> read_setting(Database& db, std::string_view key);
void write_setting(Database& db, std::string_view key, const nlohmann::json& value);

}  // namespace quorvel
