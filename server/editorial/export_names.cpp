#include "editorial/export_names.h"

#include "core/file_name_text.h"

namespace quorvel::editorial {

std::string export_base(const std::string& name) {
  std::string out = letter_slug(name, '_', false, 100, "-_.");
  // A leading dot hides a file; trailing ones are dropped by some systems.
  const auto first = out.find_first_not_of("_.");
  if (first == std::string::npos) return "document";
  out.erase(0, first);
  out.erase(out.find_last_not_of("_.") + 1);
  return out;
}

}  // namespace quorvel::editorial
