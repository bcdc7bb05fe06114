#pragma once

#include <string>

namespace quorvel {

// Text messages to one connected client, in order. The HTTP layer implements it for a
// WebSocket; those below it (the progress hub) send through it without knowing sockets.
class MessageChannel {
 public:
  virtual ~MessageChannel() = default;
  virtual void send(std::string text) = 0;
  // Closes after every queued message has gone out.
  virtual void close() = 0;
};

}  // namespace quorvel
