#pragma once

#include <string>

namespace quorvel::editorial {

// The base of a document's export file names, and of the name each download of them
// suggests: the letters and digits of the name in every script, "-", "_" and "."; every
// run of other characters (blanks, "#", "?", "%", slashes, controls) becomes one "_".
// Never empty, never starting with "." or "_", at most 100 bytes, no character cut.
std::string export_base(const std::string& name);

}  // namespace quorvel::editorial
