#pragma once

#include <cstdint>

namespace quorvel::http {

// Raises the soft open-files limit to the hard one where the system allows it;
// returns the soft limit in force afterwards.
std::uint64_t raise_open_files_limit();

// How many connections fit in `open_files` descriptors: each may hold a socket and an
// upload's temporary file, as many progress sockets may be open besides, and the database,
// logs, decoders and workers keep a reserve.
int connection_budget(std::uint64_t open_files);

}  // namespace quorvel::http
