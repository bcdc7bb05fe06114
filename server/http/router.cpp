/*
 * Matches request paths against registered segment patterns and runs the chosen handler. Patterns
 * are split on '/' when they are added. match splits the request path the same way, compares
 * literal segments exactly, percent-decodes and checks segments under {name} parameters, and
 * reports Found, NotFound, MethodNotAllowed or BadParameter. invoke screens out deeply nested
 * JSON, runs the handler and turns escaping exceptions into error replies.
 */
#include "http/router.h"

#include <exception>
#include <iostream>

#include <boost/url/decode_view.hpp>
#include <boost/url/params_view.hpp>
#include <boost/url/rfc/pct_encoded_rule.hpp>

#include "core/database_fault.h"
#include "core/json_depth.h"
#include "core/log_text.h"
#include "core/out_of_space.h"
#include "core/path_parameter.h"
#include "core/utf8.h"

namespace quorvel::http {
namespace {

// One leading slash is skipped and every other slash delimits, so "/a//b/" gives "a", "", "b", ""
// and "/" gives one empty segment; empty segments count toward the pattern's length.
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  if (!path.empty() && path[0] == '/') i = 1;
  while (i <= path.size()) {
    auto slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    parts.emplace_back(path.substr(i, slash - i));
    i = slash + 1;
  }
  return parts;
}

bool is_parameter(const std::string& segment) {
  // At least one character must sit between the braces, so "{}" is matched literally.
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

}  // namespace

std::optional<std::string> decode_segment(std::string_view segment) {
  auto rv = boost::urls::make_pct_string_view(segment);
  // A '%' not followed by two hex digits makes the view invalid, and the segment yields nullopt.
  if (!rv) return std::nullopt;
  std::string out;
  boost::urls::decode_view view(*rv);
  out.assign(view.begin(), view.end());
  return out;
}

Result<std::map<std::string, std::string>> parse_query(std::string_view query) {
  std::map<std::string, std::string> out;
  if (query.empty()) return out;
  boost::urls::encoding_opts opts;
  // '+' decodes to a space, as in form encoding.
  opts.space_as_plus = true;
  try {
    for (auto p : boost::urls::params_view(query, opts)) {
      std::string key(p.key);
      std::string value = p.has_value ? std::string(p.value) : std::string{};
      if (!is_utf8(key)) return bad_request("A query parameter's name is not valid UTF-8");
      if (!is_utf8(value)) return bad_request("The query parameter \"" + key + "\" is not valid UTF-8");
      // emplace keeps the first value of a repeated name: a=1&a=2 yields a = "1".
      out.emplace(std::move(key), std::move(value));
    }
  } catch (const std::exception&) {
    return bad_request("Malformed query string");
  }
  return out;
}

void Router::add(std::string method, std::string_view pattern, Handler handler, RouteOptions options) {
  routes_.push_back(Route{std::move(method), split_path(pattern), std::move(handler), {}, std::move(options)});
}

void Router::add_socket(std::string_view pattern, SocketHandler handler) {
  routes_.push_back(Route{"WS", split_path(pattern), {}, std::move(handler), {}});
}

RouteMatch Router::match(std::string_view method, std::string_view path, bool websocket) const {
  const auto segments = split_path(path);
  RouteMatch result;
  for (const auto& route : routes_) {
    // Segment counts must agree first, so a parameter never spans a slash and "/jobs/" never
    // matches "/jobs".
    if (route.pattern.size() != segments.size()) continue;
    std::map<std::string, std::string> params;
    bool fits = true;
    std::string bad;
    for (std::size_t i = 0; i < segments.size() && fits; ++i) {
      const auto& want = route.pattern[i];
      if (!is_parameter(want)) {
        fits = want == segments[i];
        continue;
      }
      auto decoded = decode_segment(segments[i]);
      // A bad parameter is recorded while matching goes on, so a later literal segment can still
      // reject the route, and a wrong method still gives 405 rather than 400.
      if (!decoded || is_unsafe_parameter(*decoded)) {
        bad = "Invalid path parameter: " + want.substr(1, want.size() - 2);
        continue;
      }
      if (!is_utf8(*decoded)) {
        bad = "The path parameter \"" + want.substr(1, want.size() - 2) + "\" is not valid UTF-8";
        continue;
      }
      params[want.substr(1, want.size() - 2)] = std::move(*decoded);
    }
    if (!fits) continue;
    // Upgrade requests match only routes added by add_socket, whose method is "WS", and ordinary
    // requests never match those.
    const bool method_fits = websocket ? route.method == "WS" : route.method == method;
    if (!method_fits) {
      // The scan goes on, so a later route with the right method still wins; a path that no route
      // fits stays NotFound.
      if (result.kind == RouteMatch::NotFound) result.kind = RouteMatch::MethodNotAllowed;
      continue;
    }
    // The first route in registration order whose path and method both fit decides, and its bad
    // parameter becomes the 400 detail.
    if (!bad.empty()) {
      result.kind = RouteMatch::BadParameter;
      result.detail = bad;
      return result;
    }
    result.kind = RouteMatch::Found;
    result.route = &route;
    result.params = std::move(params);
    return result;
  }
  return result;
}

std::optional<Response> refuse_deep_json(const Request& request) {
  bool deep = json_too_deep(request.body);
  // Deep JSON in any form field also refuses the request.
  for (const auto& [name, value] : request.form) deep = deep || json_too_deep(value);
  if (!deep) return std::nullopt;
  return Response::error(400, "The JSON is nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
}

Response Router::invoke(const Route& route, Request& request) {
  // Every handler parses its body; none of them may see one that would exhaust the stack.
  if (auto refusal = refuse_deep_json(request)) return std::move(*refusal);
  try {
    return route.handler(request);
  } catch (const std::exception& e) {
    // The path and message pass through log_text before they reach the log.
    std::cerr << "error: " << request.method << ' ' << log_text(request.path) << ": " << log_text(e.what()) << '\n';
    // A full disk and database faults get their own status and detail; any other exception falls
    // through to the generic 500.
    if (const auto full = out_of_space_error(e)) return Response::error(full->status, full->detail);
    if (const auto fault = database_fault(e)) {
      auto response = Response::error(fault->status, fault->detail);
      // Only a 503 from the database adds Retry-After.
      if (fault->status == 503) response.headers["Retry-After"] = std::to_string(kDatabaseBusyRetrySeconds);
      return response;
    }
  } catch (...) {
    // An exception of any other type is logged without detail and also ends in the 500.
    std::cerr << "error: " << request.method << ' ' << log_text(request.path) << ": unknown exception\n";
  }
  return Response::error(500, "Internal server error");
}

}  // namespace quorvel::http
