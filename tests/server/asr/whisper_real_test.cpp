/*
 * Runs the installed Whisper "base" model end to end through the real child process and the
 * transcription pipeline. The speech is made with espeak-ng and shaped with sox, both run by name
 * through run_quietly. One WhisperRecognizer is built in SetUpTestSuite and shared by every test,
 * so its child stays loaded between them. A missing model skips each test, while a model with an
 * unusable runtime fails each one. SetUp reads the two static messages left by suite set-up. The
 * tests check transcript accuracy, language detection, segment timing, and that silence and noise
 * give no words.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "asr/whisper_recognizer.h"
#include "jobs/pipeline.h"
#include "media/decode.h"
#include "media_fixtures.h"

namespace quorvel {
namespace {

using testing::quoted;
using testing::run_quietly;
using testing::TempDir;
using testing::word_error_rate;

// The "base" model as scripts/setup installs it, through the real child and pipeline.
class WhisperBase : public ::testing::Test {
 protected:
  // This runs once per suite. Both early returns leave recognizer_ null, so every test depends on
  // SetUp stopping it before recognizer_ is dereferenced.
  static void SetUpTestSuite() {
    const auto models = default_whisper_models();
    if (whisper_model_folder(models, "base").empty()) {
      skip_ = "no Whisper base model in " + models.string() + " (scripts/setup installs it)";
      return;
    }
    const auto runtime = probe_whisper_runtime(default_whisper_python(), default_whisper_child_script());
    if (!runtime.usable()) {
      // The model is there, so set-up ran: a runtime that does not work is a fault.
      failure_ = runtime.problem;
      return;
    }
    WhisperSettings s;
    s.runtime = runtime;
    s.model = "base";
    s.model_dir = models / "base";
    s.threads = 2;
    recognizer_ = std::make_unique<WhisperRecognizer>(std::move(s));
  }
  // Releases the shared recognizer when the suite ends rather than at static destruction.
  static void TearDownTestSuite() { recognizer_.reset(); }
  void SetUp() override {
    // The skip is checked first, so a missing model never reaches the failure assertion.
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_TRUE(failure_.empty()) << failure_;
  }

  // The text goes to say.txt beside the wav and is passed with -f, so the sentence never appears
  // in the shell command; -s 150 is espeak-ng's speaking rate. Both calls in one test reuse
  // say.txt one after the other.
  static bool speak(const std::string& voice, const std::string& text, const std::filesystem::path& wav) {
    std::ofstream(wav.parent_path() / "say.txt") << text;
    return run_quietly("espeak-ng -v " + voice + " -s 150 -f " + quoted(wav.parent_path() / "say.txt") + " -w " +
                       quoted(wav));
  }
  // Runs the whole pipeline with JSON output only, into work and out folders under dir. Leaving
  // the language empty asks for it to be detected.
  static TranscriptionOutcome transcribe(const std::filesystem::path& input, const TempDir& dir,
                                         std::optional<std::string> language = std::nullopt) {
    TranscriptionOptions options;
    options.model = "base";
    options.language = std::move(language);
    options.output_formats = {"json"};
    return run_transcription(input, dir / "work", dir / "out", options, *recognizer_, {}, {});
  }
  // Each segment text gets a leading space, so the result starts with a space; word_error_rate
  // receives it as is.
  static std::string text_of(const TranscriptionOutcome& o) {
    std::string text;
    for (const auto& line : o.segments) text += " " + line.text;
    return text;
  }

  static inline std::string skip_, failure_;
  static inline std::unique_ptr<WhisperRecognizer> recognizer_;
};

TEST_F(WhisperBase, SpokenEnglishThroughThePipeline) {
  TempDir dir;
  const std::string first = "The council will now consider the budget for the public library.";
  const std::string second = "After that we vote on the new bridge over the river.";
  ASSERT_TRUE(speak("en-us", first, dir / "a.wav") && speak("en-us", second, dir / "b.wav"));
  // A second of silence before, between and after: two speech chunks in one passage.
  ASSERT_TRUE(run_quietly("sox " + quoted(dir / "a.wav") + " " + quoted(dir / "a1.wav") + " pad 1 1") &&
              run_quietly("sox " + quoted(dir / "a1.wav") + " " + quoted(dir / "b.wav") + " " +
                          quoted(dir / "clip.wav") + " pad 0 1"));
  // The clip is therefore 1 s silence, the first sentence, 1 s silence, the second sentence, and 1
  // s silence.
  const auto o = transcribe(dir / "clip.wav", dir);
  ASSERT_TRUE(o.ok) << o.error;
  // The engine name is "whisper-" followed by the model name.
  EXPECT_EQ(o.engine, "whisper-base");
  EXPECT_EQ(o.language, "en");
  const std::string text = text_of(o);
  // Up to one reference word in four may differ, measured against both sentences joined.
  EXPECT_LE(word_error_rate(first + " " + second, text), 0.25) << "heard:" << text;
  ASSERT_FALSE(o.segments.empty());
  // The bound is 0.7 rather than 1.0, so a segment may begin up to 0.3 s before the speech does.
  EXPECT_GE(o.segments.front().start, 0.7) << "the first second is silence";
  double previous_end = 0;
  // Segments must come in order and may touch but never overlap. Each must have non-negative
  // length and end within the decoded duration.
  for (const auto& line : o.segments) {
    EXPECT_GE(line.start, previous_end) << "lines never overlap";
    EXPECT_GE(line.end, line.start);
    EXPECT_LE(line.end, o.duration);
    previous_end = line.end;
  }
}

TEST_F(WhisperBase, DetectsTheLanguageSpokenWhenNoneIsGiven) {
  struct Case {
    std::string voice, code, text;
  };
  const std::vector<Case> cases{
      {"de", "de", "Guten Morgen. Heute sprechen wir über den Haushalt der Stadt und über die neue Brücke."},
      {"es", "es", "Buenos días. Hoy hablamos del presupuesto de la ciudad y del nuevo puente sobre el río."},
  };
  // Each language gets its own folder, and no language is passed, so the detected code must match
  // the voice.
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_TRUE(speak(c.voice, c.text, dir / "s.wav"));
    const auto o = transcribe(dir / "s.wav", dir);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.language, c.code) << "heard:" << text_of(o);
    EXPECT_FALSE(o.segments.empty()) << c.code;
  }
}

TEST_F(WhisperBase, SilenceAndNoiseGiveNoWords) {
  TempDir dir;
  // Straight to the model, past the speech detector (which may pass noise on): the child's
  // checks must drop what the model writes on these.
  const std::vector<std::string> sounds{"synth 10 sine 0 vol 0", "synth 4 whitenoise vol 0.3"};
  for (const auto& effect : sounds) {
    // With -n, sox has no input file and writes 16 kHz mono 16-bit audio made by the effect alone.
    ASSERT_TRUE(run_quietly("sox -n -r 16000 -c 1 -b 16 " + quoted(dir / "n.wav") + " " + effect));
    const auto decoded = decode_to_pcm16k(dir / "n.wav", dir / "n.pcm");
    ASSERT_TRUE(decoded) << decoded.error().detail;
    const auto pcm = PcmReader::open(dir / "n.pcm");
    // The whole recording goes in as one passage, with an empty language string and an empty
    // callback.
    const auto heard = recognizer_->transcribe_passage(pcm.stretch(0, pcm.size()), "", {});
    std::string text;
    for (const auto& w : heard.words) text += " " + w.text;
    EXPECT_TRUE(heard.words.empty()) << effect << " heard:" << text;
  }
}

}  // namespace
}  // namespace quorvel
