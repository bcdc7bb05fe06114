#pragma once
// Nullable columns: an absent value is bound and read as NULL.

#include <optional>
#include <string>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

namespace quorvel {

// A nullable text column: NULL reads as nothing.
inline std::optional<std::string> optional_text(const SQLite::Column& c) {
  if (c.isNull()) return std::nullopt;
  return c.getString();
}

// Binds the value, or NULL when there is none.
template <class T>
void bind_optional(SQLite::Statement& q, const char* name, const std::optional<T>& v) {
  if (v)
    q.bind(name, *v);
  else
    q.bind(name);
}

}  // namespace quorvel
