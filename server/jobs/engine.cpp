#include "jobs/engine.h"

#include "asr/recognizer.h"

namespace quorvel {
namespace {

class RecognizerEngine final : public Engine {
 public:
  RecognizerEngine() : recognizer_(make_default_recognizer()) {}
  std::string name() const override { return recognizer_->name(); }
  bool supports_language(std::string_view code) const override { return recognizer_->supports_language(code); }
  TranscriptionOutcome run(const JobWork& w, const ProgressFn& progress, const CancelledFn& cancelled) override {
    return run_transcription(w.input, w.work_dir, w.output_dir, w.options, *recognizer_, progress, cancelled);
  }
  nlohmann::json result(const TranscriptionOutcome& o) const override { return result_to_json(o); }

 private:
  std::unique_ptr<Recognizer> recognizer_;
};

}  // namespace

EngineFactory default_engine_factory() {
  return [] { return std::make_unique<RecognizerEngine>(); };
}

}  // namespace quorvel
