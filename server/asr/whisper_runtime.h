#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace quorvel {

// The Python runtime that Whisper models run in: the virtual environment's interpreter
// and the child program it runs. `problem` says why it cannot be used; empty when it can.
struct WhisperRuntime {
  std::filesystem::path python;
  std::filesystem::path script;
  std::string problem;

  bool usable() const { return problem.empty(); }
};

// The runtime at these paths, with the reason when a part of it is missing.
inline WhisperRuntime find_whisper_runtime(std::filesystem::path python, std::filesystem::path script) {
  WhisperRuntime r{std::move(python), std::move(script), {}};
  std::error_code ec;
  if (!std::filesystem::is_regular_file(r.python, ec))
    r.problem = "The Whisper runtime is not installed (no " + r.python.string() +
                "): run scripts/setup, or give its Python with --whisper-python";
  else if (!std::filesystem::is_regular_file(r.script, ec))
    r.problem = "The Whisper child program " + r.script.string() + " is missing";
  return r;
}

}  // namespace quorvel
