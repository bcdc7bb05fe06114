#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// A file descriptor, closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// A program started with its standard input, output and error on pipes. The process is
// killed and reaped when the object goes, so no child outlives its owner or stays a zombie.
class ChildProcess {
 public:
  // argv[0] is the program's path; `env` entries ("NAME=value") are added to the server's
  // environment. Throws std::system_error when the program cannot be started.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  int stdin_fd() const { return in_.get(); }  // non-blocking
  int stdout_fd() const { return out_.get(); }  // non-blocking
  // Blocking; hand it to a reader thread with take_stderr.
  UniqueFd take_stderr() { return std::move(err_); }
  void close_stdin() { in_.reset(); }

  // SIGKILL and reap; returns at once. Safe to call twice.
  void kill();
  // Waits up to `limit` for the process to end by itself; its exit status, or nothing.
  std::optional<int> wait_for(std::chrono::milliseconds limit);
  // How the process ended ("exited with status 1", "was killed by signal 9") once reaped.
  std::string how_it_ended() const { return ended_; }

 private:
  bool reap(bool block);

  pid_t pid_ = -1;
  UniqueFd in_, out_, err_;
  std::string ended_;
};

}  // namespace quorvel
