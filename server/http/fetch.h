#pragma once

#include <filesystem>
#include <string>

namespace quorvel::http {

// GETs an http:// URL into `destination`, following no redirects. Throws
// std::runtime_error with a reason a user can read.
void fetch_to_file(const std::string& url, const std::filesystem::path& destination);

}  // namespace quorvel::http
