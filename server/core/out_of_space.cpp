/*
 * Recognises a full disk or an exceeded quota and turns it into the 507 Error, so callers need no
 * case of their own. The failure may arrive as an errno, an error_code, a std::system_error or a
 * SQLite exception.
 */
#include "core/out_of_space.h"

#include <cerrno>

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

namespace quorvel {

bool is_out_of_space(int err) { return err == ENOSPC || err == EDQUOT; }

bool is_out_of_space(const std::error_code& ec) {
  // Only generic and system codes hold errno values; the same number in any other category means
  // something else.
  return (ec.category() == std::generic_category() || ec.category() == std::system_category()) &&
         is_out_of_space(ec.value());
}

void throw_if_out_of_space(int err, const std::string& what) {
  if (is_out_of_space(err)) throw std::system_error(err, std::generic_category(), what);
}

std::optional<Error> out_of_space_error(const std::exception& e) {
  if (const auto* db = dynamic_cast<const SQLite::Exception*>(&e)) {
    // Extended codes keep the primary one in their low byte.
    if ((db->getErrorCode() & 0xff) == SQLITE_FULL || (db->getExtendedErrorCode() & 0xff) == SQLITE_FULL)
      return insufficient_storage(kDiskFullDetail);
    return std::nullopt;
  }
  if (const auto* sys = dynamic_cast<const std::system_error*>(&e); sys && is_out_of_space(sys->code()))
    return insufficient_storage(kDiskFullDetail);
  return std::nullopt;
}

Error storage_failure(const std::string& what, const std::error_code& ec) {
  if (is_out_of_space(ec)) return insufficient_storage(kDiskFullDetail);
  return Error{500, what + ": " + ec.message()};
}

}  // namespace quorvel
