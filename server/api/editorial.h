#pragma once

#include <filesystem>

// Until api/editorial.cpp and api/archive.cpp include the wire forms they send themselves.
#include "api/editorial_json.h"
#include "api/marks_json.h"
#include "http/router.h"
#include "store/database.h"

namespace quorvel {

// The editorial routes over a database and the data folder the exports live in.
void add_editorial_routes(http::Router& router, Database& db, const std::filesystem::path& data_root);

}  // namespace quorvel
