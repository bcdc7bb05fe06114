/*
 * Turns SQLiteCpp exceptions for a busy, locked or unwritable database into HTTP errors.
 */
#include "core/database_fault.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

namespace quorvel {

std::optional<Error> database_fault(const std::exception& e) {
  const auto* db = dynamic_cast<const SQLite::Exception*>(&e);
  if (!db) return std::nullopt;
  // Extended codes keep the primary one in their low byte.
  const int code = db->getErrorCode() & 0xff;
  // Masked extended codes are matched too, so SQLITE_BUSY_SNAPSHOT counts as SQLITE_BUSY.
  const int extended = db->getExtendedErrorCode() & 0xff;
  const auto is = [&](int primary) { return code == primary || extended == primary; };
  if (is(SQLITE_BUSY) || is(SQLITE_LOCKED)) return Error{503, kDatabaseBusyDetail};
  if (is(SQLITE_READONLY) || is(SQLITE_PERM) || is(SQLITE_CANTOPEN)) return Error{500, kDatabaseReadOnlyDetail};
  // Other SQLite errors and non-SQLite exceptions give nothing and are left to the caller's
  // handling.
  return std::nullopt;
}

}  // namespace quorvel
