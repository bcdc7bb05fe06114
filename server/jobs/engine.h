#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "jobs/pipeline.h"

namespace quorvel {

struct JobWork {
  std::string job_id;
  std::filesystem::path input;
  std::filesystem::path work_dir;
  std::filesystem::path output_dir;
  TranscriptionOptions options;
};

// What a worker runs for one job: a pure function of the input and the options,
// with progress and cancellation, so it can move to another process unchanged.
class Engine {
 public:
  virtual ~Engine() = default;
  virtual std::string name() const = 0;
  virtual bool supports_language(std::string_view code) const = 0;
  virtual TranscriptionOutcome run(const JobWork& work, const ProgressFn& progress, const CancelledFn& cancelled) = 0;
  // The `JobResult` of a successful outcome, as the client reads it: the one serializer
  // every engine shares, so a job's result has one shape whatever ran it.
  nlohmann::json result(const TranscriptionOutcome& o) const { return result_to_json(o); }
};

using EngineFactory = std::function<std::unique_ptr<Engine>()>;

// The installed folder of a Whisper model by its name (the model catalog answers); none
// when it is not installed.
using ModelLocator = std::function<std::optional<std::filesystem::path>(const std::string& model)>;

// The built-in speech recognition, one warm recognizer per engine; `matcher` names the speakers
// of every job from the stored voice profiles (none when empty).
EngineFactory default_engine_factory(SpeakerMatcher matcher = {});

}  // namespace quorvel
