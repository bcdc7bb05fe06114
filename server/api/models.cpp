#include <memory>

#include "api/member_routes.h"
#include "api/respond.h"
#include "api/routes.h"

namespace quorvel {
namespace {

using http::Request;
using http::Response;

class ModelHandlers {
 public:
  explicit ModelHandlers(ModelDirectory& models) : models_(models) {}

  Response list(const Request&) { return Response::json(200, models_.list()); }

  // Answers at once; the fetch runs in the background and the list shows how it went.
  Response download(const Request& r) { return respond(models_.start_download(*r.param("model_name")), 202); }

 private:
  ModelDirectory& models_;
};

}  // namespace

void register_model_routes(http::Router& router, Services& s) {
  auto on = member_routes(router, std::make_shared<ModelHandlers>(s.models));
  on("GET", "/api/models", &ModelHandlers::list);
  on("POST", "/api/models/{model_name}/download", &ModelHandlers::download);
}

}  // namespace quorvel
