/*
 * Lookup helpers for Request and the factory functions for Response. header takes a lower-cased
 * name and returns an empty string when the header is absent, so absent and empty look the same to
 * callers. param and file return pointers into the Request, or null, and file returns the first
 * part with that field name. The factories build JSON, error and empty replies.
 */
#include "http/message.h"

namespace quorvel::http {

std::string Request::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  return it == headers.end() ? std::string{} : it->second;
}

const std::string* Request::param(const std::string& name) const {
  auto it = params.find(name);
  return it == params.end() ? nullptr : &it->second;
}

const UploadedFile* Request::file(const std::string& field) const {
  for (const auto& f : files)
    if (f.field == field) return &f;
  return nullptr;
}

Response Response::json(int status, const nlohmann::json& value) {
  Response r;
  r.status = status;
  r.headers["content-type"] = "application/json";
  // Invalid UTF-8 from outside (file names) must not turn a reply into an exception.
  r.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return r;
}

Response Response::error(int status, const std::string& detail) {
  return json(status, nlohmann::json{{"detail", detail}});
}

Response Response::no_content() {
  Response r;
  // No content-type header and an empty body go with a 204.
  r.status = 204;
  return r;
}

}  // namespace quorvel::http
