/*
 * Starts a child program with posix_spawn, wires its stdin, stdout and stderr to pipes, and keeps
 * the parent's ends of them. The constructor spawns the child. kill closes stdin, sends SIGKILL
 * and reaps. reap and wait_for collect the exit status and record how the child ended, as text, in
 * ended_. A pid_ of -1 marks a child that was already reaped or never started, so the destructor's
 * kill does nothing after either.
 */
#include "asr/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>
#include <thread>

extern char** environ;

namespace quorvel {
namespace {

std::pair<UniqueFd, UniqueFd> make_pipe() {
  int fds[2];
  // O_CLOEXEC keeps these ends out of any other spawned program; dup2 clears the flag on the
  // copies made as the child's descriptors 0, 1 and 2.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// The current flags are read and O_NONBLOCK is added, so the other flags are kept.
void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// posix_spawn's C structures, destroyed on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  // The child's pipe ends are locals closed in the parent when the constructor returns or throws,
  // so reading out_ sees end-of-file once the child exits.
  auto [in_read, in_write] = make_pipe();
  auto [out_read, out_write] = make_pipe();
  auto [err_read, err_write] = make_pipe();

  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, in_read.get(), 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out_write.get(), 1);
  posix_spawn_file_actions_adddup2(&setup.actions, err_write.get(), 2);
  // The server ignores SIGPIPE; the child gets the usual dispositions and an unblocked mask.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // Later entries win: the server's own environment, then the overrides.
  std::map<std::string, std::string> vars;
  // Keyed by variable name; an entry without '=' is keyed by the whole string, and the environment
  // passed on ends up sorted by name.
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    vars[entry.substr(0, entry.find('='))] = entry;
  }
  // An override replaces a server variable of the same name: an entry "LANG=C" replaces the
  // server's LANG.
  for (const auto& entry : env) vars[entry.substr(0, entry.find('='))] = entry;
  std::vector<std::string> env_strings;
  for (auto& [name, entry] : vars) env_strings.push_back(entry);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  // A copy is made because posix_spawn takes non-const char* arguments; args.at(0) throws on an
  // empty argv.
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  // posix_spawn does no PATH search, so args[0] must be a path; it returns the error number itself
  // rather than setting errno.
  const int rc = ::posix_spawn(&pid_, args.at(0).c_str(), &setup.actions, &setup.attr, argp.data(), envp.data());
  if (rc != 0) {
    pid_ = -1;
    throw std::system_error(rc, std::generic_category(), "cannot start " + args.at(0));
  }
  // The parent keeps the write end of stdin and the read ends of stdout and stderr; only stdin and
  // stdout are made non-blocking.
  in_ = std::move(in_write);
  out_ = std::move(out_read);
  err_ = std::move(err_read);
  set_nonblocking(in_.get());
  set_nonblocking(out_.get());
}

ChildProcess::~ChildProcess() { kill(); }

// Returns false only while the child is still running under WNOHANG; an interrupted wait is
// retried, and any other result clears pid_ and returns true.
bool ChildProcess::reap(bool block) {
  if (pid_ < 0) return true;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  if (r == pid_) {
    if (WIFEXITED(status))
      ended_ = "exited with status " + std::to_string(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
      ended_ = std::string("was killed by signal ") + std::to_string(WTERMSIG(status)) + " (" +
               ::strsignal(WTERMSIG(status)) + ")";
  }
  pid_ = -1;
  return true;
}

void ChildProcess::kill() {
  // stdin is closed first, even when the child is already gone; SIGKILL is then followed by a
  // blocking reap, so no zombie remains.
  in_.reset();
  if (pid_ < 0) return;
  ::kill(pid_, SIGKILL);
  reap(true);
}

// Polls every 10 ms until the limit passes. It returns the exit code, or 128 plus the signal
// number in the manner of a shell (SIGKILL gives 137), and nothing on timeout or when the child
// was already reaped.
std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  const pid_t pid = pid_;
  while (pid >= 0) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      pid_ = -1;
      if (WIFEXITED(status)) {
        ended_ = "exited with status " + std::to_string(WEXITSTATUS(status));
        return WEXITSTATUS(status);
      }
      ended_ = "was killed by signal " + std::to_string(WTERMSIG(status));
      return 128 + WTERMSIG(status);
    }
    if (r < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

}  // namespace quorvel
