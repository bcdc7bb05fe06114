#pragma once
// Routes served by the member functions of one shared handler object.

#include <memory>

#include "http/router.h"

namespace quorvel {

// on("GET", "/api/things", &ThingHandlers::list) adds a route that calls `list` on `handlers`.
template <class H>
auto member_routes(http::Router& router, std::shared_ptr<H> handlers) {
  return [&router, handlers](const char* method, const char* path, http::Response (H::*fn)(const http::Request&)) {
    router.add(method, path, [handlers, fn](http::Request& r) { return ((*handlers).*fn)(r); });
  };
}

}  // namespace quorvel
