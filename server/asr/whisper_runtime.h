#pragma once

#include <filesystem>
#include <string>

namespace quorvel {

// Where the Whisper runtime is: the virtual environment's Python with faster-whisper in it,
// and the child program it runs (whisper_child.py).
struct WhisperRuntime {
  std::filesystem::path python;
  std::filesystem::path child_script;
  std::string problem;  // why it cannot run; empty when it can

  bool usable() const { return problem.empty(); }
};

// Checks that `python` runs and imports faster_whisper, and that the child program is there
// (starts Python once: about a second). The result's `problem` says what is missing.
WhisperRuntime probe_whisper_runtime(const std::filesystem::path& python, const std::filesystem::path& child_script);

// The checkout's own runtime and models, as scripts/setup installs them.
std::filesystem::path default_whisper_python();
std::filesystem::path default_whisper_models();
// whisper_child.py beside the running executable (the build copies it there), else the
// one in the source folder.
std::filesystem::path default_whisper_child_script();

// The folder of an installed model: `<models>/<name>/model.bin` exists. Names with a path
// separator or a leading dot find nothing.
std::filesystem::path whisper_model_folder(const std::filesystem::path& models, const std::string& name);

}  // namespace quorvel
