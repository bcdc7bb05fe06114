// Built only when the speech recognition sources are absent from the tree: the
// server still runs, and every job fails with a reason instead of pretending.
#include "jobs/engine.h"

namespace quorvel {
namespace {

class UnavailableEngine final : public Engine {
 public:
  std::string name() const override { return "none"; }
  bool supports_language(std::string_view) const override { return true; }
  TranscriptionOutcome run(const JobWork&, const ProgressFn&, const CancelledFn&) override {
    TranscriptionOutcome o;
    o.error = "Speech recognition is not part of this build of the server";
    return o;
  }
};

}  // namespace

EngineFactory default_engine_factory(SpeakerMatcher) {
  return [] { return std::make_unique<UnavailableEngine>(); };
}

}  // namespace quorvel
