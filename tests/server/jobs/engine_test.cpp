/*
 * Checks that the engine built by recognition_engine_factory sends each job to the recognizer its
 * options name, and that a job it cannot run fails with a readable reason. The fixture makes a
 * one-second 440 Hz tone and a locator that resolves only "fake" and "other". Its run helper gives
 * every call its own job id and its own work and output folders. The tests judge routing only
 * through the outcome's engine, text, language and error fields.
 */
#include <gtest/gtest.h>

#include "asr/recognizer.h"
#include "jobs/engine.h"
#include "media_fixtures.h"

namespace quorvel {
namespace {

using testing::quoted;
using testing::run_quietly;
using testing::TempDir;

// One worker's engine, with the stand-in Whisper child for the models "fake" and "other".
class ModelSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    // sox pads the tone with one second of silence before and after it, so the input is three
    // seconds long.
    ASSERT_TRUE(run_quietly("sox -n -r 16000 -c 1 -b 16 " + quoted(dir_ / "tone.wav") + " synth 1 sine 440 pad 1 1"));
  }
  static std::unique_ptr<Engine> engine(WhisperRuntime runtime) {
    // Only these two names resolve to a path; "large-v3" gets nullopt, which the second test
    // expects to surface as "not installed".
    const ModelLocator locate = [](const std::string& model) -> std::optional<std::filesystem::path> {
      if (model == "fake" || model == "other") return "/models/" + model;
      return std::nullopt;
    };
    // The factory returns a callable, and calling it at once builds a single engine for this test.
    return recognition_engine_factory(std::move(runtime), locate, 1)();
  }
  static WhisperRuntime fake_runtime() { return {"/usr/bin/python3", QUORVEL_FAKE_WHISPER_CHILD, {}}; }
  TranscriptionOutcome run(Engine& e, const std::string& model, std::optional<std::string> language = {}) {
    JobWork work;
    // Incrementing before use gives ids j1, j2 and so on, so repeated runs in one test never share
    // a work or output folder.
    work.job_id = "j" + std::to_string(++runs_);
    work.input = dir_ / "tone.wav";
    work.work_dir = dir_ / ("work" + work.job_id);
    work.output_dir = dir_ / ("out" + work.job_id);
    work.options.model = model;
    work.options.language = std::move(language);
    work.options.output_formats = {"txt"};
    return e.run(work, {}, {});
  }
  // Returns an empty string when nothing was recognised, so comparisons never index an empty
  // segment list.
  static std::string text(const TranscriptionOutcome& o) { return o.segments.empty() ? "" : o.segments[0].text; }

  TempDir dir_;
  int runs_ = 0;
};

TEST_F(ModelSelection, EachJobRunsOnTheModelItAsksFor) {
  auto e = engine(fake_runtime());
  const auto builtin = run(*e, default_recognizer_name());
  ASSERT_TRUE(builtin.ok) << builtin.error;
  EXPECT_EQ(builtin.engine, default_recognizer_name());

  const auto fake = run(*e, "fake");
  ASSERT_TRUE(fake.ok) << fake.error;
  EXPECT_EQ(fake.engine, "whisper-fake");
  EXPECT_EQ(text(fake), "hello world");
  EXPECT_EQ(fake.language, "en");

  // The child stays warm for the same model and is replaced for another.
  const auto first = run(*e, "fake", "pid");
  const auto again = run(*e, "fake", "pid");
  const auto other = run(*e, "other", "pid");
  ASSERT_TRUE(first.ok && again.ok && other.ok) << first.error << again.error << other.error;
  EXPECT_EQ(text(first), text(again));
  EXPECT_NE(text(first), text(other));
  EXPECT_EQ(other.engine, "whisper-other");
}

TEST_F(ModelSelection, AJobItCannotRunFailsWithTheReason) {
  auto usable = engine(fake_runtime());
  // A copy of the runtime with problem set, so the two engines differ only in that field.
  auto missing = fake_runtime();
  missing.problem = "no Python at /nowhere/python";
  auto unusable = engine(missing);
  struct Case {
    Engine* engine;
    std::string model, reason;
  };
  // A missing model gives the same message with or without a usable runtime; the runtime's problem
  // appears only for a model the locator finds.
  const std::vector<Case> cases{
      {usable.get(), "large-v3", "Model \"large-v3\" is not installed"},
      {unusable.get(), "large-v3", "Model \"large-v3\" is not installed"},
      {unusable.get(), "fake", "Model \"fake\" cannot run: the Whisper runtime is not usable (no Python at /nowhere/python)"},
  };
  for (const auto& c : cases) {
    const auto o = run(*c.engine, c.model);
    EXPECT_FALSE(o.ok) << c.model;
    EXPECT_EQ(o.error, c.reason);
    // Even on failure, the outcome's engine field holds the requested model name.
    EXPECT_EQ(o.engine, c.model);
  }
  EXPECT_TRUE(run(*unusable, default_recognizer_name()).ok) << "the built-in engine runs without the runtime";
}

}  // namespace
}  // namespace quorvel
