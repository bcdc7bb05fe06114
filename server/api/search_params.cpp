/*
 * Reads the search query parameters. query_text treats a blank value as absent, and query_date and
 * query_int build on it, so a blank date or number falls back to absent or the default instead of
 * a 400.
 */
#include "api/search_params.h"

#include <charconv>

#include "api/request_body.h"
#include "core/date_time.h"

namespace quorvel {

std::optional<std::string> query_text(const http::Request& r, const std::string& key) {
  const auto it = r.query.find(key);
  if (it == r.query.end() || trimmed(it->second).empty()) return std::nullopt;
  // The value goes out untrimmed; the date and number readers trim it themselves.
  return it->second;
}

Result<std::optional<std::string>> query_date(const http::Request& r, const std::string& key) {
  const auto v = query_text(r, key);
  if (!v) return std::optional<std::string>();
  const std::string t = trimmed(*v);
  if (!is_iso_date_time(t)) return bad_request(key + " must be a date such as 2026-03-01");
  // A date-time keeps only its first ten characters, the YYYY-MM-DD part, so a date and a full
  // timestamp filter alike.
  return std::optional<std::string>(t.substr(0, 10));
}

Result<int> query_int(const http::Request& r, const std::string& key, int low, int high, int fallback) {
  const auto v = query_text(r, key);
  if (!v) return fallback;
  const std::string t = trimmed(*v);
  int n = 0;
  // from_chars must consume the whole trimmed text, so "12abc" and "1.5" are refused, and a value
  // too big for int sets ec, so it is refused too.
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec != std::errc() || end != t.data() + t.size() || n < low || n > high)
    return bad_request(key + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
  return n;
}

}  // namespace quorvel
