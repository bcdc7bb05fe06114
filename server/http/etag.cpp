#include "http/etag.h"

#include <cstdint>
#include <cstdio>

namespace quorvel::http {

std::string entity_tag(std::string_view body) {
  // FNV-1a over the body and its length: a list of a thousand jobs hashes in well under
  // a millisecond, and a tag only has to tell versions of one resource apart.
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : body) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char out[48];
  std::snprintf(out, sizeof out, "\"%016llx-%zx\"", static_cast<unsigned long long>(h), body.size());
  return out;
}

bool none_match_hits(std::string_view list, std::string_view tag) {
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == ' ' || list[i] == '\t' || list[i] == ',')) ++i;
    if (i >= list.size()) break;
    if (list[i] == '*') return true;
    if (list.compare(i, 2, "W/") == 0) i += 2;
    if (i >= list.size() || list[i] != '"') return false;  // not a list of tags
    const auto close = list.find('"', i + 1);
    if (close == std::string_view::npos) return false;
    if (list.substr(i, close + 1 - i) == tag) return true;
    i = close + 1;
  }
  return false;
}

void tag_response(const Request& request, Response& response) {
  if (request.method != "GET" || response.status != 200 || response.file) return;
  const auto type = response.headers.find("content-type");
  if (type == response.headers.end() || type->second.rfind("application/json", 0) != 0) return;
  response.headers["etag"] = entity_tag(response.body);
  if (!response.headers.count("cache-control")) response.headers["cache-control"] = "no-cache";
}

void answer_not_modified(const Request& request, Response& response) {
  if (request.method != "GET" || response.status != 200) return;
  const auto tag = response.headers.find("etag");
  if (tag == response.headers.end()) return;
  if (none_match_hits(request.header("if-none-match"), tag->second)) {
    response.status = 304;
    response.body.clear();
    response.headers.erase("content-type");
  }
}

}  // namespace quorvel::http
