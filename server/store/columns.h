#pragma once
// Rows are read by column name. SQLiteCpp looks a name up in a map on each
// getColumn("name"), which is nothing beside a statement's step; a loop over many rows on
// a hot path looks its names up once per statement instead, in a reader made before the
// first step (`getColumnIndex`), and reads every row by the indexes found.

#include <string_view>

#include <SQLiteCpp/Statement.h>

namespace quorvel {

// Whether the statement's result has a column of this name, for a record read by
// statements that ask for more or fewer of its columns.
inline bool has_column(const SQLite::Statement& q, std::string_view name) {
  for (int i = 0; i < q.getColumnCount(); ++i)
    if (name == q.getColumnName(i)) return true;
  return false;
}

}  // namespace quorvel
