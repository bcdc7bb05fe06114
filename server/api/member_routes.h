#pragma once
// Routes served by the member functions of one shared handler object.

#include <memory>
#include <string_view>
#include <utility>

#include "http/router.h"

namespace quorvel {

template <class H>
class MemberRoutes {
 public:
  MemberRoutes(http::Router& router, std::shared_ptr<H> handlers) : router_(router), handlers_(std::move(handlers)) {}

  // on("GET", "/api/things", &ThingHandlers::list) adds a route that calls `list` on the handlers.
  void operator()(const char* method, std::string_view path, http::Response (H::*fn)(const http::Request&),
                  const http::RouteOptions& options = {}) const {
    router_.add(
        method, path, [h = handlers_, fn](http::Request& r) { return ((*h).*fn)(r); }, options);
  }

  // on.socket("/api/things/{id}/progress", &ThingHandlers::progress) adds a WebSocket route.
  void socket(std::string_view path, http::SocketAccept (H::*fn)(const http::Request&)) const {
    router_.add_socket(path, [h = handlers_, fn](const http::Request& r) { return ((*h).*fn)(r); });
  }

 private:
  http::Router& router_;
  std::shared_ptr<H> handlers_;
};

template <class H>
MemberRoutes<H> member_routes(http::Router& router, std::shared_ptr<H> handlers) {
  return MemberRoutes<H>(router, std::move(handlers));
}

}  // namespace quorvel
