#pragma once

#include <filesystem>

#include "http/router.h"
#include "store/database.h"

namespace quorvel {

// The editorial routes over a database and the data folder the exports live in.
void add_editorial_routes(http::Router& router, Database& db, const std::filesystem::path& data_root);

}  // namespace quorvel
