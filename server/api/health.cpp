/*
 * Serves the health check: a fixed ok status, a GPU flag that is always false, and the host's
 * kernel name and release, read once through uname.
 */
#include <sys/utsname.h>

#include <memory>

#include "api/member_routes.h"
#include "api/routes.h"

namespace quorvel {
namespace {

using http::Request;
using http::Response;

std::string platform_name() {
  utsname u{};
  // When uname fails, the platform falls back to the plain name "Linux".
  if (::uname(&u) != 0) return "Linux";
  return std::string(u.sysname) + " " + u.release;
}

class HealthHandlers {
 public:
  // No GPU inference is built into this server.
  Response health(const Request&) {
    // A function-local static, so uname runs on the first health request only and later requests
    // reuse the same string.
    static const std::string platform = platform_name();
    return Response::json(200,
                          {{"status", "ok"}, {"gpu", {{"available", false}}}, {"system", {{"platform", platform}}}});
  }
};

}  // namespace

void register_health_routes(http::Router& router, Services&) {
  auto on = member_routes(router, std::make_shared<HealthHandlers>());
  on("GET", "/api/health", &HealthHandlers::health, {.inline_handler = true});
}

}  // namespace quorvel
