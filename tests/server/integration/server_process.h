#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../command_output.h"
#include "client.h"

// What every integration test needs: a real server process and a few ways to talk to it.
namespace quorvel::testing {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

// A quorvel-server process on a free loopback port with its own data folder; `binary`
// names another build's server (a benchmark compares two). Its logs go to `log_dir`, the
// data folder unless named (a test whose data folder is on a full disk names another).
class ServerProcess {
 public:
  explicit ServerProcess(fs::path data, int workers = 1, std::vector<std::string> extra = {},
                         std::string binary = QUORVEL_SERVER_BINARY, fs::path log_dir = {})
      : data_(std::move(data)),
        log_dir_(log_dir.empty() ? data_ : std::move(log_dir)),
        workers_(workers),
        extra_(std::move(extra)),
        binary_(std::move(binary)) {
    start();
  }
  ~ServerProcess() { stop(SIGTERM); }

  void start() {
    fs::create_directories(data_);
    log_ = log_dir_ / ("server-" + std::to_string(++starts_) + ".log");
    pid_ = ::fork();
    if (pid_ == 0) {
      std::freopen(log_.c_str(), "w", stderr);
      const std::string workers = std::to_string(workers_);
      std::vector<const char*> argv = {binary_.c_str(), "--host",      "127.0.0.1", "--port",       "0",
                                       "--data-dir",    data_.c_str(), "--workers", workers.c_str()};
      for (const auto& a : extra_) argv.push_back(a.c_str());
      argv.push_back(nullptr);
      ::execv(binary_.c_str(), const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
    const std::regex listening(R"(listening on http://127\.0\.0\.1:(\d+))");
    for (int i = 0; i < 300; ++i) {
      std::smatch m;
      const std::string log = read_file(log_);
      if (std::regex_search(log, m, listening)) {
        port_ = static_cast<unsigned short>(std::stoi(m[1]));
        return;
      }
      std::this_thread::sleep_for(50ms);
    }
    FAIL() << "server did not start: " << read_file(log_);
  }

  // Returns the exit status (or -signal).
  int stop(int signal) {
    if (pid_ <= 0) return 0;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  unsigned short port() const { return port_; }
  pid_t pid() const { return pid_; }
  const fs::path& data() const { return data_; }
  std::string logs() const {
    std::string all;
    for (int i = 1; i <= starts_; ++i) all += read_file(log_dir_ / ("server-" + std::to_string(i) + ".log"));
    return all;
  }

 private:
  fs::path data_;
  fs::path log_dir_;
  int workers_;
  std::vector<std::string> extra_;
  std::string binary_;
  fs::path log_;
  int starts_ = 0;
  pid_t pid_ = -1;
  unsigned short port_ = 0;
};

inline json parse(const Reply& r) { return json::parse(r.body, nullptr, false); }

inline json wait_for(unsigned short port, const std::string& id, const std::vector<std::string>& statuses,
                     std::chrono::seconds limit = 120s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  json job;
  while (std::chrono::steady_clock::now() < end) {
    auto r = request(port, "GET", "/api/jobs/" + id);
    job = parse(r);
    if (r.status == 404) return job;
    if (r.status == 200 &&
        std::find(statuses.begin(), statuses.end(), job["status"].get<std::string>()) != statuses.end())
      return job;
    std::this_thread::sleep_for(100ms);
  }
  return job;
}

// Asks `done` every `poll` until it holds or `limit` has passed; its last answer.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit,
                       std::chrono::milliseconds poll = 200ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(poll);
  }
  return done();
}

}  // namespace quorvel::testing
