#include <iostream>

#include "api/request_body.h"
#include "api/respond.h"
#include "api/routes.h"
#include "config/watch_config.h"
#include "store/watch_store.h"
#include "watch/watch_folders.h"

namespace quorvel {
namespace {

using http::Request;
using http::Response;

Response get_config(Services& s) {
  WatchStore store(s.db);
  return Response::json(200, watch_config_to_json(watch_config_from_stored(store.config())));
}

Response put_config(Services& s, const Request& req) {
  auto body = json_body(req, "The body must be the watch-folder configuration as a JSON object");
  if (!body) return respond(body.error());
  const WatchLimits limits{s.settings.watch_roots, [&s](const std::string& name) { return s.models.knows(name); }};
  WatchStore store(s.db);
  auto saved = store.update_config([&](const nlohmann::json& stored) -> Result<nlohmann::json> {
    auto updated = apply_watch_update(watch_config_from_stored(stored), *body, limits);
    if (!updated) return updated.error();
    return watch_config_to_json(*updated);
  });
  if (saved)
    std::cerr << "watch: configuration saved (" << ((*saved)["enabled"].get<bool>() ? "enabled" : "disabled") << ")\n";
  return respond(saved);
}

}  // namespace

void register_watch_routes(http::Router& router, Services& s) {
  router.add("GET", "/api/config/watch", [&s](Request&) { return get_config(s); });
  router.add("PUT", "/api/config/watch", [&s](Request& r) { return put_config(s, r); });
}

}  // namespace quorvel
