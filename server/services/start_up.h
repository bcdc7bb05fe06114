#pragma once

#include "store/database.h"

namespace quorvel {

// What a restart leaves to be set right before the first request is served: merges
// interrupted by a stop can be started again, and a database made before the search
// index existed gets its index once. main runs it before the routes are registered.
void finish_interrupted_work(Database& db);

}  // namespace quorvel
