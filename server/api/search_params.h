#pragma once
// Query parameters shared by the transcript search and the archive's search.

#include <optional>
#include <string>

#include "core/result.h"
#include "http/message.h"

namespace quorvel {

// The value of a query parameter; nothing when it is absent or blank.
std::optional<std::string> query_text(const http::Request& r, const std::string& key);

// A date parameter as its "YYYY-MM-DD" part; 400 for anything that is not a date.
Result<std::optional<std::string>> query_date(const http::Request& r, const std::string& key);

// A whole number from `low` to `high`, or `fallback` when absent; 400 otherwise.
Result<int> query_int(const http::Request& r, const std::string& key, int low, int high, int fallback);

}  // namespace quorvel
