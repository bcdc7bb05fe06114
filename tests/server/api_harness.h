/*
 * A bad query string or a failed route match is turned into an error Response here, with 404, 405
 * or the matcher's own 400 detail, before any handler runs. Only a Found match reaches
 * Router::invoke with the decoded parameters. body_json gives null for an empty body.
 */
#pragma once
// Calls a route the way the server's session would, without a socket: match, decode
// the path parameters and the query, invoke. For table tests of api/ handlers.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "http/router.h"

namespace quorvel::testing {

inline http::Response call(const http::Router& router, std::string method, std::string_view target,
                           std::string body = {}, http::HeaderMap headers = {}) {
  http::Request req;
  req.method = std::move(method);
  req.target = std::string(target);
  // Splits at the first ?, e.g. /api/jobs?x=1 gives the path /api/jobs; without a ?, the whole
  // target is the path.
  const auto q = target.find('?');
  req.path = std::string(target.substr(0, q));
  if (q != std::string_view::npos) {
    auto query = http::parse_query(target.substr(q + 1));
    if (!query) return http::Response::error(query.error().status, query.error().detail);
    req.query = std::move(*query);
  }
  req.headers = std::move(headers);
  // A non-empty body is labelled as JSON unless the caller already set a lowercase content-type
  // header.
  if (!body.empty() && !req.headers.count("content-type")) req.headers["content-type"] = "application/json";
  req.body = std::move(body);
  auto m = router.match(req.method, req.path);
  switch (m.kind) {
    case http::RouteMatch::NotFound: return http::Response::error(404, "Not found");
    case http::RouteMatch::MethodNotAllowed: return http::Response::error(405, "Method not allowed");
    case http::RouteMatch::BadParameter: return http::Response::error(400, m.detail);
    case http::RouteMatch::Found: break;
  }
  req.params = std::move(m.params);
  return http::Router::invoke(*m.route, req);
}

inline nlohmann::json body_json(const http::Response& r) {
  // parse throws on text that is not JSON, which fails the calling test.
  return r.body.empty() ? nlohmann::json() : nlohmann::json::parse(r.body);
}

}  // namespace quorvel::testing
