/*
 * Checks whether Whisper's Python runtime can be used, and finds the default paths for it.
 * probe_whisper_runtime checks that the child script exists and that the interpreter is
 * executable. It then runs the interpreter to import ctranslate2 and faster_whisper, reads the
 * interpreter's stderr with read_all, and reports the last line that the import printed. Each
 * default path is built under QUORVEL_WHISPER_HOME, except the child script, which is taken from
 * beside the running executable when a copy is there. whisper_model_folder accepts only a plain
 * name whose folder holds model.bin.
 */
#include "asr/whisper_runtime.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <exception>
#include <system_error>

#include "asr/child_process.h"
#include "core/log_text.h"

namespace quorvel {
namespace {

// What a process wrote on stderr before it ended, up to a few kilobytes.
std::string read_all(int fd, std::chrono::milliseconds limit) {
  std::string text;
  const auto until = std::chrono::steady_clock::now() + limit;
  std::array<char, 4096> buffer{};
  // The size is checked before each read, so the text can end up to one buffer (4096 bytes) past
  // 16384.
  while (text.size() < 16384) {
    // One deadline covers all reads: a slow trickle of output still ends at `limit`.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    // Poll timing out or failing ends the text with whatever has arrived so far.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // Zero is end of file, since the process closed stderr; negative is a read error; both end the
    // loop.
    if (n <= 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return text;
}

std::string last_line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const auto cut = text.rfind('\n');
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

}  // namespace

WhisperRuntime probe_whisper_runtime(const std::filesystem::path& python, const std::filesystem::path& child_script) {
  WhisperRuntime runtime{python, child_script, {}};
  std::error_code ec;
  if (!std::filesystem::is_regular_file(child_script, ec)) {
    runtime.problem = "the Whisper child program " + child_script.string() + " is missing";
    return runtime;
  }
  if (::access(python.c_str(), X_OK) != 0) {
    runtime.problem = "no Python at " + python.string() + " (scripts/setup installs the Whisper runtime)";
    return runtime;
  }
  try {
    ChildProcess probe({python.string(), "-c", "import ctranslate2, faster_whisper"}, {"HF_HUB_OFFLINE=1"});
    // Closing stdin means the child never waits on input from the server.
    probe.close_stdin();
    auto err = probe.take_stderr();
    // Stderr is drained before waiting, so the probe is not left waiting on a child that has
    // filled its stderr pipe.
    const std::string said = read_all(err.get(), std::chrono::seconds(60));
    const auto status = probe.wait_for(std::chrono::seconds(5));
    // A child still running after 5 s gives no status and counts as a failed import, just like a
    // non-zero exit.
    if (!status || *status != 0) {
      const std::string why = last_line(said);
      runtime.problem = python.string() + " cannot import faster_whisper" + (why.empty() ? "" : ": " + log_text(why));
    }
  } catch (const std::exception& e) {
    // A failure to start or wait on the probe becomes the problem text, so a caller sees the
    // reason in `problem` instead of an exception.
    runtime.problem = e.what();
  }
  return runtime;
}

std::filesystem::path default_whisper_python() { return std::filesystem::path(QUORVEL_WHISPER_HOME) / "venv/bin/python"; }

std::filesystem::path default_whisper_models() { return std::filesystem::path(QUORVEL_WHISPER_HOME) / "models"; }

std::filesystem::path default_whisper_child_script() {
  std::error_code ec;
  // On Linux, /proc/self/exe links to the running executable.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const auto beside = exe.parent_path() / "whisper_child.py";
    if (std::filesystem::is_regular_file(beside, ec)) return beside;
  }
  // Falls back to the script's path fixed at build time.
  return QUORVEL_WHISPER_CHILD_SOURCE;
}

std::filesystem::path whisper_model_folder(const std::filesystem::path& models, const std::string& name) {
  // Refuses names that could point outside `models`: empty, starting with a dot (such as ".."), or
  // containing a separator. A refused name, like a missing model.bin, gives an empty path.
  if (name.empty() || name.front() == '.' || name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
    return {};
  const auto folder = models / name;
  std::error_code ec;
  return std::filesystem::is_regular_file(folder / "model.bin", ec) ? folder : std::filesystem::path{};
}

}  // namespace quorvel
