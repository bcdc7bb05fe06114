#include <iostream>
#include <variant>

#include "api/routes.h"
#include "store/watch_store.h"
#include "api/watch_config.h"

namespace quorvel {
namespace {

using http::Request;
using http::Response;

Response get_config(Services& s) {
  WatchStore store(s.db);
  return Response::json(200, complete_watch_config(store.config()));
}

Response put_config(Services& s, const Request& req) {
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object())
    return Response::error(400, "The body must be the watch-folder configuration as a JSON object");
  WatchStore store(s.db);
  // Read, check and write as one step, so two saves at once cannot mix.
  auto guard = s.db.lock();
  auto updated = apply_watch_update(store.config(), body, s.settings.watch_roots);
  if (auto* why = std::get_if<std::string>(&updated)) return Response::error(400, *why);
  const auto& config = std::get<nlohmann::json>(updated);
  store.set_config(config);
  std::cerr << "watch: configuration saved (" << (config["enabled"].get<bool>() ? "enabled" : "disabled") << ")\n";
  return Response::json(200, config);
}

}  // namespace

void register_watch_routes(http::Router& router, Services& s) {
  router.add("GET", "/api/config/watch", [&s](Request&) { return get_config(s); });
  router.add("PUT", "/api/config/watch", [&s](Request& r) { return put_config(s, r); });
}

}  // namespace quorvel
