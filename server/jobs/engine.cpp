#include "jobs/engine.h"

#include <utility>

#include "asr/recognizer.h"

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
    if (!options.match_speakers) options.match_speakers = matcher_;
    return run_transcription(w.input, w.work_dir, w.output_dir, options, *recognizer_, progress, cancelled);
  }

 private:
  std::unique_ptr<Recognizer> recognizer_;
  SpeakerMatcher matcher_;
};

}  // namespace

EngineFactory default_engine_factory(SpeakerMatcher matcher) {
  return [matcher = std::move(matcher)] { return std::make_unique<RecognizerEngine>(matcher); };
}

}  // namespace quorvel
