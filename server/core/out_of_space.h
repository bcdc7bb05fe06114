#pragma once
// A full disk is the one write failure a client can act on (free space, then try
// again), so wherever a write meets it the request answers 507 instead of a bare 500.
// File writers throw std::system_error with the errno for it; SQLite throws its
// exception with SQLITE_FULL; both are turned into the same Error here.

#include <exception>
#include <optional>
#include <string>
#include <system_error>

#include "core/result.h"

namespace quorvel {

inline constexpr const char* kDiskFullDetail = "The server's disk is full: free some space on it and try again";

// ENOSPC or EDQUOT.
bool is_out_of_space(int err);
bool is_out_of_space(const std::error_code& ec);
// Throws std::system_error(err, what) when `err` says the disk is full; returns otherwise.
void throw_if_out_of_space(int err, const std::string& what);
// The 507 for an exception that says the disk is full, else nothing.
std::optional<Error> out_of_space_error(const std::exception& e);
// A failed file-system change: 507 when the disk is full, else 500 with the reason.
Error storage_failure(const std::string& what, const std::error_code& ec);

}  // namespace quorvel
