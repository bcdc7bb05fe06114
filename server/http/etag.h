#pragma once

#include <string>
#include <string_view>

#include "http/message.h"

namespace quorvel::http {

// A strong validator for a reply body: equal bodies, equal tags.
std::string entity_tag(std::string_view body);

// True when an If-None-Match value ("*", or a list of tags, weak or strong) names `tag`.
bool none_match_hits(std::string_view if_none_match, std::string_view tag);

// A GET answered 200 with JSON gets an ETag and must be revalidated before reuse, so
// a poller's cache asks each time.
void tag_response(const Request& request, Response& response);
// When the request already holds the tagged version, the reply becomes a 304 without a body.
void answer_not_modified(const Request& request, Response& response);

inline void apply_validator(const Request& request, Response& response) {
  tag_response(request, response);
  answer_not_modified(request, response);
}

}  // namespace quorvel::http
