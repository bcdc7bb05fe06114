#pragma once

#include <string>
#include <vector>

#include "http/message.h"

namespace quorvel::http {

// Answers only origins on the allow-list; never a wildcard.
class CorsPolicy {
 public:
  // Always allowed: the desktop shell's page origin and http origins on loopback.
  explicit CorsPolicy(std::vector<std::string> extra_origins = {});

  bool allows(const std::string& origin) const;
  // Adds the CORS headers for `request` to `response` (any status).
  void apply(const Request& request, Response& response) const;
  // The reply to an OPTIONS preflight.
  Response preflight(const Request& request) const;

 private:
  std::vector<std::string> extra_;
};

}  // namespace quorvel::http
