/*
 * Builds the single script injected into the top frame, together with the per-run token it
 * carries.
 */
#include "bridge/page_scripts.h"

#include <random>

#include <nlohmann/json.hpp>

namespace velmora::scripts {

std::string compose(std::string_view token, const std::vector<std::string>& service_scripts) {
  std::string out = "(function () {\n\"use strict\";\n";
  out += bridge();
  // The token goes in as a JSON string literal, so its characters are quoted and escaped as
  // JavaScript expects.
  out += "\ninstallBridge(window, " + nlohmann::json(std::string(token)).dump() + ");\n";
  for (const std::string& s : service_scripts) {
    if (s.empty()) continue;
    // Each service script gets its own function scope, so its declarations cannot clash with
    // another script's.
    out += "(function () {\n" + s + "\n})();\n";
  }
  out += "})();\n";
  return out;
}

std::string make_token() {
  std::random_device rd;
  static constexpr char hex[] = "0123456789abcdef";
  std::string token;
  // Eight draws, each written as eight hex digits lowest nibble first, give a 64-character token.
  for (int i = 0; i < 8; ++i) {
    unsigned v = rd();
    for (int k = 0; k < 8; ++k, v >>= 4) token += hex[v & 15];
  }
  return token;
}

}  // namespace velmora::scripts
