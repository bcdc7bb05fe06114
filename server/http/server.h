#pragma once

#include <chrono>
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
  // Connections served at once; past it the longest-waiting idle one is closed, or
  // the newcomer is told to come back. Keep it well below the open-files limit.
  int max_connections = 1000;
};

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
