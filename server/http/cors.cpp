/*
 * Decides which browser origins get CORS headers: the fixed shell origin, http origins on
 * loopback, and the extra origins given at construction. The constructor stores extras lower-cased
 * and without trailing slashes, so allows can use plain string equality against the lower-cased
 * request origin. apply always sets Vary and echoes the origin only when it is allowed. preflight
 * builds a 204 through apply and adds the method and header grants only when apply granted the
 * origin.
 */
#include "http/cors.h"
#include "http/ascii.h"

#include <algorithm>
#include <cctype>

namespace quorvel::http {
namespace {

// Already lower-case, so it matches any letter case of the request origin once allows has
// lower-cased it.
constexpr const char* kShellOrigin = "app://localhost";

// http://localhost, http://127.0.0.1, http://[::1], each with or without a port.
bool is_loopback_http(const std::string& origin) {
  const std::string prefix = "http://";
  if (origin.rfind(prefix, 0) != 0) return false;
  std::string rest = origin.substr(prefix.size());
  for (const char* host : {"localhost", "127.0.0.1", "[::1]"}) {
    const std::string h = host;
    if (rest == h) return true;
    // A host must be followed by ':' and one to five digits, or by nothing. For example,
    // "localhost:8080" passes, "localhost:" fails on the empty port, and "localhost.example"
    // matches neither form.
    if (rest.rfind(h + ":", 0) == 0) {
      auto port = rest.substr(h.size() + 1);
      if (!port.empty() && port.size() <= 5 &&
          std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
        return true;
    }
  }
  return false;
}

}  // namespace

CorsPolicy::CorsPolicy(std::vector<std::string> extra_origins) {
  for (auto& o : extra_origins) {
    while (!o.empty() && o.back() == '/') o.pop_back();
    extra_.push_back(lower_ascii(o));
  }
}

bool CorsPolicy::allows(const std::string& origin_in) const {
  const std::string origin = lower_ascii(origin_in);
  if (origin == kShellOrigin || is_loopback_http(origin)) return true;
  return std::find(extra_.begin(), extra_.end(), origin) != extra_.end();
}

void CorsPolicy::apply(const Request& request, Response& response) const {
  // Set before the early return, so refused replies also tell caches that the answer depends on
  // Origin.
  response.headers["vary"] = "Origin";
  const std::string origin = request.header("origin");
  if (origin.empty() || !allows(origin)) return;
  // Echoes the header as the client sent it, not the lower-cased copy that allows compared.
  response.headers["access-control-allow-origin"] = origin;
  response.headers["access-control-expose-headers"] = "Content-Disposition, Content-Range, Content-Length";
}

Response CorsPolicy::preflight(const Request& request) const {
  Response r = Response::no_content();
  apply(request, r);
  // apply only sets this header for an allowed origin, so a refused preflight stays a bare 204.
  if (r.headers.count("access-control-allow-origin")) {
    r.headers["access-control-allow-methods"] = "GET, POST, PUT, DELETE, OPTIONS";
    r.headers["access-control-allow-headers"] = "Content-Type";
    r.headers["access-control-max-age"] = "600";
    if (lower_ascii(request.header("access-control-request-private-network")) == "true")
      r.headers["access-control-allow-private-network"] = "true";
  }
  return r;
}

}  // namespace quorvel::http
