#include "api/model_catalog.h"
#include "api/routes.h"

namespace quorvel {

void register_model_routes(http::Router& router, Services& s) {
  router.add("GET", "/api/models", [&s](http::Request&) { return http::Response::json(200, s.models.list()); });
  router.add("POST", "/api/models/{model_name}/download", [&s](http::Request& r) {
    const auto& name = *r.param("model_name");
    if (!s.models.knows(name)) return http::Response::error(404, "Unknown model: " + name);
    return http::Response::json(202, s.models.start_download(name));
  });
}

}  // namespace quorvel
