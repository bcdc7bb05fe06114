#include "editorial/export_names.h"

#include <cctype>

namespace quorvel::editorial {

std::string url_safe_base(const std::string& name) {
  std::string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    const bool keep = u < 0x80 && (std::isalnum(u) || c == '-' || c == '_' || c == '.');
    if (keep)
      out.push_back(c);
    else if (!out.empty() && out.back() != '_')
      out.push_back('_');
  }
  while (!out.empty() && (out.back() == '_' || out.back() == '.')) out.pop_back();
  std::size_t lead = 0;
  while (lead < out.size() && (out[lead] == '_' || out[lead] == '.')) ++lead;
  out.erase(0, lead);
  if (out.size() > 100) out.resize(100);
  return out.empty() ? "document" : out;
}

}  // namespace quorvel::editorial
