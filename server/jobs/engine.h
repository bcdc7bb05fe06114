#pragma once

#include <filesystem>
#include <functional>
#include <memory>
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
  // The `JobResult` of a successful outcome, as the client reads it.
  virtual nlohmann::json result(const TranscriptionOutcome& o) const {
    auto segments = nlohmann::json::array();
    for (const auto& l : o.segments)
      segments.push_back({{"start", l.start}, {"end", l.end}, {"speaker", l.speaker}, {"text", l.text}});
    return {{"duration", o.duration}, {"segments", segments},     {"speakers", o.speakers},
            {"speaker_matches", o.speaker_matches}, {"output_files", o.output_files}, {"engine", o.engine}};
  }
};

using EngineFactory = std::function<std::unique_ptr<Engine>()>;

// The built-in speech recognition, one warm recognizer per engine; `matcher` names the speakers
// of every job from the stored voice profiles (none when empty).
EngineFactory default_engine_factory(SpeakerMatcher matcher = {});

}  // namespace quorvel
