#include "api/respond.h"
#include "api/routes.h"

namespace quorvel {

void register_model_routes(http::Router& router, Services& s) {
  router.add("GET", "/api/models", [&s](http::Request&) { return http::Response::json(200, s.models.list()); });
  // Answers at once; the fetch runs in the background and the list shows how it went.
  router.add("POST", "/api/models/{model_name}/download",
             [&s](http::Request& r) { return respond(s.models.start_download(*r.param("model_name")), 202); });
}

}  // namespace quorvel
