/*
 * A single background thread accepts connections one at a time on a port the system picks. It
 * reads each request up to the end of its headers and takes the path from the request line. It
 * then answers with a status line, a Content-Length and Connection: close, so each connection
 * carries exactly one request. The destructor raises stop_, which every wait and the trickle loop
 * check, and then joins the thread. The counter and the stop flag are atomics because the test
 * thread reads or sets them while the server thread runs.
 */
#pragma once
// A model mirror on 127.0.0.1 for download tests: serves the files it is given by path,
// 404 for the rest, and can trickle one path's body a byte at a time, as a stalled
// mirror would.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::testing {

class LoopbackMirror {
 public:
  // The files are keyed by request path, such as "/tiny/model.bin". trickled names at most one of
  // those paths.
  explicit LoopbackMirror(std::map<std::string, std::string> files, std::string trickled = {})
      : files_(std::move(files)), trickled_(std::move(trickled)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The address is zero-initialized, so the port is 0. Binding to port 0 makes the system choose
    // a free port, which getsockname reads back below.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The thread starts last, once fd_ and port_ are set, because serve reads fd_ as soon as it
    // runs.
    thread_ = std::thread([this] { serve(); });
  }
  // stop_ is set before the join, so the polls notice within 50 ms and the trickle loop within one
  // 200 ms sleep. The listening socket is closed only after the thread has left its poll on it.
  ~LoopbackMirror() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  // The object owns a socket and a thread that captures this, so it can be neither copied nor
  // assigned.
  LoopbackMirror(const LoopbackMirror&) = delete;
  LoopbackMirror& operator=(const LoopbackMirror&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // This counts requests whose headers arrived in full, 404s included. The test thread reads it
  // while the server thread increments it.
  int requests() const { return requests_; }

 private:
  // The poll runs in 50 ms slices, so a stop is seen within one slice. The function returns false
  // only once stop_ is set. A peer that closes also polls readable, and the recv that follows then
  // returns 0.
  bool wait_readable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) return true;
    }
    return false;
  }

  // Connections are served one after another. While a trickled body is being sent, every other
  // request waits.
  void serve() {
    while (wait_readable(fd_)) {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      answer(c);
      ::close(c);
    }
  }

  void answer(int c) {
    std::string request;
    char buf[4096];
    // Reading stops at the blank line that ends the headers, and no request body is read. A peer
    // that closes or fails before that line gets no answer and is not counted.
    while (request.find("\r\n\r\n") == std::string::npos && wait_readable(c)) {
      const auto n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      request.append(buf, static_cast<std::size_t>(n));
    }
    ++requests_;
    // For "GET /tiny/model.bin HTTP/1.1", start points just past the first space and the path runs
    // to the next space, giving "/tiny/model.bin". A query string stays part of the path, so it
    // would not match a served file.
    const auto start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    const auto it = files_.find(path);
    if (it == files_.end()) {
      send_all(c, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    // Content-Length is always the file's full size, trickled or not, so the client knows the
    // whole length before the slow bytes arrive.
    send_all(c, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(it->second.size()) +
                    "\r\nConnection: close\r\n\r\n");
    if (path != trickled_) {
      send_all(c, it->second);
      return;
    }
    // Each byte is sent on its own and followed by a 200 ms sleep. A 200000-byte file would take
    // 40000 s this way, so in practice only a stop or a failed send ends it early.
    for (char byte : it->second) {
      if (stop_ || !send_all(c, std::string(1, byte))) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }

  // The loop repeats because send may write fewer bytes than asked. MSG_NOSIGNAL turns a write to
  // a closed peer into an error return instead of a SIGPIPE, which would end the whole test
  // process.
  static bool send_all(int c, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
      const auto n = ::send(c, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  std::map<std::string, std::string> files_;
  std::string trickled_;
  int fd_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace quorvel::testing
