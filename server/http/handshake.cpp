/*
 * Checks a WebSocket upgrade's version and key headers before the handshake is accepted. It
 * returns a JSON error reply for the first failing check, or nullopt when both headers are
 * acceptable. The checks run in a fixed order: version present, version 13, key present, key
 * well-formed.
 */
#include "http/handshake.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace quorvel::http {
namespace {

// Only spaces and tabs are stripped, not other whitespace.
std::string trim(std::string s) {
  const auto blank = [](unsigned char c) { return c == ' ' || c == '\t'; };
  s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), blank));
  s.erase(std::find_if_not(s.rbegin(), s.rend(), blank).base(), s.end());
  return s;
}

// Sixteen random bytes in base64: 22 characters of the alphabet and "==".
bool valid_key(const std::string& key) {
  // Sixteen bytes take six base64 groups of four characters, 24 in all. The last group holds one
  // byte, so it ends in two '=' pads. Only the alphabet of the first 22 characters is checked.
  if (key.size() != 24 || key.compare(22, 2, "==") != 0) return false;
  return std::all_of(key.begin(), key.begin() + 22,
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '/'; });
}

}  // namespace

std::optional<Response> websocket_handshake_refusal(const Request& request) {
  const std::string version = trim(request.header("sec-websocket-version"));
  if (version.empty()) return Response::error(400, "The WebSocket upgrade has no Sec-WebSocket-Version");
  if (version != "13") {
    Response r = Response::error(426, "Unsupported WebSocket version " + version + "; this server speaks version 13");
    // The 426 carries the supported version, so the client can retry with 13.
    r.headers["sec-websocket-version"] = "13";
    return r;
  }
  const std::string key = trim(request.header("sec-websocket-key"));
  if (key.empty()) return Response::error(400, "The WebSocket upgrade has no Sec-WebSocket-Key");
  if (!valid_key(key)) return Response::error(400, "The WebSocket upgrade has a malformed Sec-WebSocket-Key");
  return std::nullopt;
}

}  // namespace quorvel::http
