/*
 * Serves the watch-folder configuration. GET answers the stored record passed through
 * watch_config_from_stored. PUT computes the new record inside store.update_config from the stored
 * record it is handed: apply_watch_update merges the body and checks it, and the saved record is
 * sent back whole.
 */
#include <iostream>
#include <memory>

#include "api/member_routes.h"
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

// The configuration goes out in the form it is stored in (config/watch_config.h), the
// whole record after every change.
class WatchHandlers {
 public:
  explicit WatchHandlers(Services& s) : s_(s) {}

  Response get_config(const Request&) {
    // A WatchStore is made per request over the shared database rather than kept in the handler.
    WatchStore store(s_.db);
    return Response::json(200, watch_config_to_json(watch_config_from_stored(store.config())));
  }

  Response put_config(const Request& req) {
    auto body = json_body(req, "The body must be the watch-folder configuration as a JSON object");
    if (!body) return respond(body.error());
    // The default model must be one a job may ask for, as an upload must.
    const WatchLimits limits{s_.settings.watch_roots, [this](const std::string& name) -> std::optional<std::string> {
                               const auto model = s_.models.job_model(name, "");
                               if (model) return std::nullopt;
                               return model.error().detail;
                             }};
    WatchStore store(s_.db);
    auto saved = store.update_config([&](const nlohmann::json& stored) -> Result<nlohmann::json> {
      auto updated = apply_watch_update(watch_config_from_stored(stored), *body, limits);
      if (!updated) return updated.error();
      return watch_config_to_json(*updated);
    });
    // Only a successful save is logged.
    if (saved)
      std::cerr << "watch: configuration saved (" << ((*saved)["enabled"].get<bool>() ? "enabled" : "disabled")
                << ")\n";
    // respond sends the saved record with 200, or the refusal with its status.
    return respond(saved);
  }

 private:
  Services& s_;
};

}  // namespace

void register_watch_routes(http::Router& router, Services& s) {
  auto on = member_routes(router, std::make_shared<WatchHandlers>(s));
  on("GET", "/api/config/watch", &WatchHandlers::get_config);
  on("PUT", "/api/config/watch", &WatchHandlers::put_config);
}

}  // namespace quorvel
