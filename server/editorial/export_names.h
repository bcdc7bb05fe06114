#pragma once

#include <string>

namespace quorvel::editorial {

// A file name base that a page can put into a URL path as it is: letters, digits,
// "-", "_" and "." only (no "#", "?", "%", slashes or blanks); never empty.
std::string url_safe_base(const std::string& name);

}  // namespace quorvel::editorial
