#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// A value from outside (a file, folder or document name, a request path, an error that
// quotes one) as it may stand in a log line: control characters, line and paragraph
// separators and bytes that are not UTF-8 become visible escapes, and a backslash is
// doubled, so a name can neither end the line it is in nor pass for an escape.
std::string log_text(std::string_view value);

}  // namespace quorvel
