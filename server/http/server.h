#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "http/cors.h"
#include "http/host_check.h"
#include "http/router.h"

namespace quorvel::http {

struct ServerConfig {
  std::string host = "127.0.0.1";
  unsigned short port = 8765;  // 0 picks a free port
  int io_threads = 2;
  int handler_threads = 4;           // handlers run on their own threads, never on the network ones
  std::filesystem::path upload_dir;  // multipart file parts are written here
  std::chrono::seconds idle_timeout{120};
  CorsPolicy cors;
  HostPolicy hosts;
  // Connections served at once; past it the longest-waiting idle one is closed, else the
  // slowest request body (below kSlowBodyRate), or the newcomer is told to come back. Keep
  // it well below the open-files limit.
  int max_connections = 1000;
  // Progress WebSockets open at once, counted apart from the connections above, so that a
  // crowd of sockets never keeps requests out; past it an upgrade is answered 503.
  int max_sockets = 1000;
  // A request body must keep coming at `body_min_rate` bytes a second, averaged over
  // `body_window` (what comes faster is credit for one window at most), from `body_grace`
  // after its headers on. Otherwise the connection is closed and its partial upload removed.
  // A client that sends a byte now and then holds no connection; the slowest real upload
  // is far above it.
  std::size_t body_min_rate = 1024;
  std::chrono::milliseconds body_window{10000};
  std::chrono::milliseconds body_grace{10000};
};

// A body arriving slower than this (bytes a second, over one second at least) is closed to
// make room for a newcomer when the server is full and no connection is idle.
inline constexpr std::uint64_t kSlowBodyRate = 64 * 1024;

// HTTP and WebSocket on one port. Sessions read, route and write; everything else
// happens in the router's handlers.
class Server {
 public:
  Server(ServerConfig config, const Router& router);
  ~Server();

  // Binds and listens; returns the port (useful with port 0). Throws on failure.
  unsigned short listen();
  // Serves until stop() or, with `stop_on_signals`, SIGINT/SIGTERM.
  void run(bool stop_on_signals);
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel::http
