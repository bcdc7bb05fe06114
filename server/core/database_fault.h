#pragma once
// The database failures a client or an operator can act on, each with its own answer
// instead of a bare 500: the file is locked by another program (wait, then try again),
// or it cannot be written at all (its file or folder is read-only, or not the server's).

#include <exception>
#include <optional>

#include "core/result.h"

namespace quorvel {

// Seconds a client is told to wait before trying a write again after a 503 for a busy database.
inline constexpr int kDatabaseBusyRetrySeconds = 2;

inline constexpr const char* kDatabaseBusyDetail =
    "The database is busy: another program holds its write lock; try again in a few seconds";
inline constexpr const char* kDatabaseReadOnlyDetail =
    "The database cannot be written: its file or folder is read-only, or the server has no permission to "
    "write it";

// 503 for a busy or locked database, 500 with kDatabaseReadOnlyDetail for one that cannot
// be written; nothing for any other exception.
std::optional<Error> database_fault(const std::exception& e);

}  // namespace quorvel
