#pragma once

#include <optional>

#include "http/message.h"

namespace quorvel::http {

// The reply to a WebSocket upgrade that cannot be accepted (a version other than 13,
// a missing or malformed key), with a `detail` like every other refusal; nullopt
// when the handshake can go ahead.
std::optional<Response> websocket_handshake_refusal(const Request& request);

}  // namespace quorvel::http
