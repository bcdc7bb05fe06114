#pragma once
// The one conversion from domain results to HTTP replies.

#include <type_traits>
#include <utility>

#include "core/result.h"
#include "http/message.h"

namespace quorvel {

inline http::Response respond(const Error& error) { return http::Response::error(error.status, error.detail); }

// A Result whose value is already JSON (or converts to it) answers `status` with it.
template <class T>
http::Response respond(const Result<T>& result, int status = 200) {
  if (!result) return respond(result.error());
  if constexpr (std::is_void_v<T>) {
    return http::Response::no_content();
  } else {
    return http::Response::json(status, nlohmann::json(result.value()));
  }
}

// The same, with a serializer for values that are not JSON themselves.
template <class T, class ToJson>
http::Response respond(const Result<T>& result, ToJson&& to_json, int status = 200) {
  if (!result) return respond(result.error());
  return http::Response::json(status, std::forward<ToJson>(to_json)(result.value()));
}

}  // namespace quorvel
