#pragma once

#include <optional>
#include <string>

#include <SQLiteCpp/Column.h>

namespace quorvel {

// A nullable text column: NULL reads as nothing.
inline std::optional<std::string> optional_text(const SQLite::Column& c) {
  if (c.isNull()) return std::nullopt;
  return c.getString();
}

}  // namespace quorvel
