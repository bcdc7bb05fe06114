#include <sys/utsname.h>

#include "api/routes.h"

namespace quorvel {
namespace {

std::string platform_name() {
  utsname u{};
  if (::uname(&u) != 0) return "Linux";
  return std::string(u.sysname) + " " + u.release;
}

}  // namespace

void register_health_routes(http::Router& router, Services&) {
  router.add("GET", "/api/health",
             [](http::Request&) {
               static const std::string platform = platform_name();
               // No GPU inference is built into this server.
               return http::Response::json(
                   200, {{"status", "ok"}, {"gpu", {{"available", false}}}, {"system", {{"platform", platform}}}});
             },
             {.inline_handler = true});
}

}  // namespace quorvel
