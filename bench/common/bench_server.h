/*
 * Starts a server binary in a child process on a loopback port the server picks itself, learns
 * that port by polling the child's stderr log, and stops the child when the Server goes away.
 * ms_since and percentile turn the timings the benchmarks take into the figures they print.
 * Constructing a Server blocks until the port appears or about a minute has passed, then throws.
 */
#pragma once
// What the loopback benchmarks share: a server of a given build started on a data
// folder, and the figures they print.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "command_output.h"

namespace quorvel::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Nearest-rank percentile on a sorted copy, at index p × size clamped to the last element. With 10
// values, p = 0.95 picks index 9 and p = 0.5 picks index 5, the upper middle value. Empty input
// gives 0.
inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// A server process on the data folder, on a free loopback port; stopped when this goes.
struct Server {
  pid_t pid = -1;
  unsigned short port = 0;
  Server(const std::filesystem::path& data, const std::string& binary, int workers = 1) {
    const std::filesystem::path log = data / "server.log";
    const std::string worker_count = std::to_string(workers);
    pid = ::fork();
    if (pid == 0) {
      // The child's stderr goes to server.log, which is where the parent looks for the listening
      // line.
      std::freopen(log.c_str(), "w", stderr);
      // Port 0 lets the server choose a free port, and execv needs the list to end with nullptr.
      const char* argv[] = {binary.c_str(), "--host",       "127.0.0.1", "--port",       "0",
                            "--data-dir",   data.c_str(),   "--workers", worker_count.c_str(), "--io-threads",
                            "4",            nullptr};
      ::execv(binary.c_str(), const_cast<char* const*>(argv));
      ::_exit(127);
    }
    const std::regex listening(R"(listening on http://127\.0\.0\.1:(\d+))");
    // Up to 1200 polls 50 ms apart, about a minute, re-reading the whole log each time.
    for (int i = 0; i < 1200 && port == 0; ++i) {
      std::smatch m;
      const std::string text = testing::read_file(log);
      if (std::regex_search(text, m, listening))
        port = static_cast<unsigned short>(std::stoi(m[1]));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (port == 0) throw std::runtime_error("server did not start: " + testing::read_file(log));
  }
  // Copying is deleted so that only one destructor signals and waits for the child.
  Server(const Server&) = delete;
  // Sends SIGTERM and then waits, so the child is reaped rather than left as a zombie.
  ~Server() {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
};

}  // namespace quorvel::bench
