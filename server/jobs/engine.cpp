/*
 * Two engines that run jobs, plus the factories that build them. RecognizerEngine always runs the
 * default recognizer. ModelEngine picks per job: the built-in recognizer when the job's model is
 * named after it, otherwise a Whisper recognizer for the folder the locator reports, which it
 * keeps between jobs and rebuilds only when the model or folder changes. Both fill in the engine's
 * speaker matcher when a job brings none, then hand the work to run_transcription.
 */
#include "jobs/engine.h"

#include <algorithm>
#include <utility>

#include "asr/recognizer.h"
#include "asr/whisper_recognizer.h"

namespace quorvel {
namespace {

class RecognizerEngine final : public Engine {
 public:
  explicit RecognizerEngine(SpeakerMatcher matcher)
      : recognizer_(make_default_recognizer()), matcher_(std::move(matcher)) {}
  std::string name() const override { return recognizer_->name(); }
  bool supports_language(std::string_view code) const override { return recognizer_->supports_language(code); }
  TranscriptionOutcome run(const JobWork& w, const ProgressFn& progress, const CancelledFn& cancelled) override {
    TranscriptionOptions options = w.options;
    // A matcher in the job's own options wins; the engine's matcher only fills an empty one.
    if (!options.match_speakers) options.match_speakers = matcher_;
    return run_transcription(w.input, w.work_dir, w.output_dir, options, *recognizer_, progress, cancelled);
  }

 private:
  std::unique_ptr<Recognizer> recognizer_;
  SpeakerMatcher matcher_;
};

class ModelEngine final : public Engine {
 public:
  ModelEngine(WhisperRuntime runtime, ModelLocator locate, int threads, SpeakerMatcher matcher)
      : builtin_(make_default_recognizer()),
        runtime_(std::move(runtime)),
        locate_(std::move(locate)),
        threads_(threads),
        matcher_(std::move(matcher)) {}
  std::string name() const override { return builtin_->name(); }
  bool supports_language(std::string_view code) const override {
    // Which model a job runs on is known only with the job; the pipeline checks it again.
    return builtin_->supports_language(code) || (runtime_.usable() && is_whisper_language_code(code));
  }
  TranscriptionOutcome run(const JobWork& w, const ProgressFn& progress, const CancelledFn& cancelled) override {
    TranscriptionOptions options = w.options;
    if (!options.match_speakers) options.match_speakers = matcher_;
    const std::string& model = options.model;
    // The built-in recognizer's name doubles as a model name, so a job asking for it needs neither
    // the locator nor the Whisper runtime.
    if (model == builtin_->name())
      return run_transcription(w.input, w.work_dir, w.output_dir, options, *builtin_, progress, cancelled);
    // Without a locator, every model other than the built-in one is reported as not installed.
    const auto folder = locate_ ? locate_(model) : std::nullopt;
    if (!folder) return refused(model, "Model \"" + model + "\" is not installed");
    // Installation is checked first, so a missing model is reported as missing even when the
    // runtime is also unusable.
    if (!runtime_.usable())
      return refused(model, "Model \"" + model + "\" cannot run: the Whisper runtime is not usable (" +
                                runtime_.problem + ")");
    // Consecutive jobs on the same model in the same folder share one warm recognizer. A different
    // model, or the same model found in another folder, replaces it.
    if (!whisper_ || whisper_->model() != model || current_folder_ != *folder) {
      whisper_.reset();  // ends the child of the model before
      WhisperSettings settings;
      settings.runtime = runtime_;
      settings.model = model;
      settings.model_dir = *folder;
      settings.threads = threads_;
      whisper_ = std::make_unique<WhisperRecognizer>(std::move(settings));
      // Recorded so the next job's folder can be compared with the one this recognizer was built
      // for.
      current_folder_ = *folder;
    }
    return run_transcription(w.input, w.work_dir, w.output_dir, options, *whisper_, progress, cancelled);
  }

 private:
  // An outcome that carries only the requested model as its engine and the reason as its error.
  static TranscriptionOutcome refused(const std::string& model, std::string reason) {
    TranscriptionOutcome outcome;
    outcome.engine = model;
    outcome.error = std::move(reason);
    return outcome;
  }

  std::unique_ptr<Recognizer> builtin_;
  WhisperRuntime runtime_;
  ModelLocator locate_;
  int threads_;
  SpeakerMatcher matcher_;
  // Null until the first Whisper job; this engine holds at most one such recognizer at a time.
  std::unique_ptr<WhisperRecognizer> whisper_;
  std::filesystem::path current_folder_;
};

}  // namespace

EngineFactory recognition_engine_factory(WhisperRuntime runtime, ModelLocator locate, int threads_per_worker,
                                         SpeakerMatcher matcher) {
  // The lambda copies runtime, locator and matcher, so each call builds an independent engine.
  // Thread counts below one are raised to one, so 0 or -2 becomes 1.
  return [=] { return std::make_unique<ModelEngine>(runtime, locate, std::max(1, threads_per_worker), matcher); };
}

ModelLocator folder_model_locator(std::filesystem::path models) {
  return [models = std::move(models)](const std::string& name) -> std::optional<std::filesystem::path> {
    auto folder = whisper_model_folder(models, name);
    // An empty path from whisper_model_folder means the model is not installed.
    if (folder.empty()) return std::nullopt;
    return folder;
  };
}

EngineFactory default_engine_factory(SpeakerMatcher matcher) {
  // The matcher is moved into the factory once and copied into every engine it makes.
  return [matcher = std::move(matcher)] { return std::make_unique<RecognizerEngine>(matcher); };
}

}  // namespace quorvel
