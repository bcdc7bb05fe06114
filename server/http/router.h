#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/message_channel.h"
#include "core/result.h"
#include "http/message.h"

namespace quorvel::http {

using Handler = std::function<Response(Request&)>;

enum class BodyKind { Small, Multipart };

struct RouteOptions {
  BodyKind body = BodyKind::Small;
  std::uint64_t body_limit = 1 << 20;  // JSON bodies; uploads set their own
  // Set on a GET route: while it returns the same value, the last reply for the same
  // target is sent again instead of being rebuilt.
  std::function<std::uint64_t()> version;
  // Runs on the network thread instead of the handler pool: only for handlers that
  // take constant time and touch neither the database nor the disk.
  bool inline_handler = false;
};

// The server side of one accepted WebSocket. Thread-safe; sends are queued in order.
using SocketChannel = MessageChannel;

struct SocketAccept {
  std::optional<Response> refusal;  // set: answer this instead of upgrading
  std::function<void(std::shared_ptr<SocketChannel>)> on_open;
};
using SocketHandler = std::function<SocketAccept(const Request&)>;

struct Route {
  std::string method;  // "WS" for WebSocket routes
  std::vector<std::string> pattern;
  Handler handler;
  SocketHandler socket;
  RouteOptions options;
};

struct RouteMatch {
  enum Kind { Found, NotFound, MethodNotAllowed, BadParameter } kind = NotFound;
  const Route* route = nullptr;
  std::map<std::string, std::string> params;
  std::string detail;
};

// Percent-decodes one path segment; nullopt when the encoding is broken.
std::optional<std::string> decode_segment(std::string_view segment);
// Decodes "a=1&b=x+y" (both %20 and "+" are blanks). A malformed query, or a name or value
// that does not decode to UTF-8, is a 400 whose detail names the parameter.
Result<std::map<std::string, std::string>> parse_query(std::string_view query);

// A 400 for a body or form field whose JSON nests deeper than the server reads.
std::optional<Response> refuse_deep_json(const Request& request);

class Router {
 public:
  // pattern: "/api/jobs/{job_id}/download/{filename}"; a parameter fills one segment.
  void add(std::string method, std::string_view pattern, Handler handler, RouteOptions options = {});
  void add_socket(std::string_view pattern, SocketHandler handler);

  // `path` is the percent-encoded path without the query.
  RouteMatch match(std::string_view method, std::string_view path, bool websocket = false) const;

  // Runs the handler, after refusing JSON nested too deeply to parse safely; an
  // escaping exception becomes a logged 500 with `detail`.
  static Response invoke(const Route& route, Request& request);

 private:
  std::vector<Route> routes_;
};

}  // namespace quorvel::http
