/*
 * Tests of the built-in speech recogniser on audio synthesised at run time. A fixture shares one
 * loaded decoder across the suite, decodes files to PCM and joins the recognised words into text.
 * Tests hold transcripts within a word error rate of 0.25 and check word times and confidences.
 * Silence, hiss, empty input and cancellation must give no words, and repeat runs and parallel
 * decoders must agree. Language-code cases and model-loading errors are checked without audio.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "asr/sphinx_recognizer.h"
#include "media/decode.h"
#include "media/pcm_reader.h"
#include "media_fixtures.h"

namespace quorvel {
namespace {

using testing::quoted;
using testing::run_quietly;
using testing::synthesize;
using testing::TempDir;
using testing::word_error_rate;

// Loading the model takes about half a second: share one decoder across this suite.
class SphinxRecognition : public ::testing::Test {
 protected:
  // Built once before the suite's first test and released after its last, so every test of this
  // fixture uses the same warm decoder.
  static void SetUpTestSuite() { recognizer_ = std::make_unique<SphinxRecognizer>(); }
  static void TearDownTestSuite() { recognizer_.reset(); }
  // Converts the file to raw PCM at pcm and reads every sample back. A failed conversion is
  // reported and gives an empty vector, which the callers assert against.
  static std::vector<std::int16_t> decode(const std::filesystem::path& file, const std::filesystem::path& pcm) {
    const auto r = decode_to_pcm16k(file, pcm);
    EXPECT_TRUE(r) << r.error().detail;
    if (!r) return {};
    const auto reader = PcmReader::open(pcm);
    return reader.stretch(0, reader.size());
  }
  static std::string joined(const std::vector<RecognizedWord>& words) {
    std::string text;
    // Words are joined by single spaces, with no leading space.
    for (const auto& w : words) text += (text.empty() ? "" : " ") + w.text;
    return text;
  }
  static inline std::unique_ptr<SphinxRecognizer> recognizer_;
};

TEST_F(SphinxRecognition, SynthesisedSentenceWithinWordErrorBudget) {
  TempDir dir;
  const std::string sentence =
      "the council will now consider the budget for the public library and the new bridge over the river";
  ASSERT_TRUE(synthesize(sentence, dir / "s.wav"));
  // A second of silence in front checks that word times are measured from the start of the audio.
  ASSERT_TRUE(run_quietly("sox " + quoted(dir / "s.wav") + " " + quoted(dir / "padded.wav") + " pad 1 0.5"));
  const auto pcm = decode(dir / "padded.wav", dir / "a.pcm");
  ASSERT_FALSE(pcm.empty());
  // The audio length in seconds is the upper bound for every word end.
  const double duration = static_cast<double>(pcm.size()) / kPcmSampleRate;

  // The cancel callback always answers false, so decoding runs to the end.
  const auto words = recognizer_->transcribe(pcm, [] { return false; });
  const std::string text = joined(words);
  const double wer = word_error_rate(sentence, text);
  EXPECT_LE(wer, 0.25) << "heard: " << text;

  ASSERT_FALSE(words.empty());
  // The first word may start up to 0.2 s before the padded second ends.
  EXPECT_GE(words.front().start, 0.8) << "the first second is silence";
  double previous_end = 0;
  for (const auto& w : words) {
    EXPECT_FALSE(w.text.empty());
    EXPECT_EQ(w.text.find('('), std::string::npos) << "alternate pronunciation marker left in " << w.text;
    EXPECT_NE(w.text.front(), '<') << "filler word emitted";
    EXPECT_NE(w.text.front(), '[') << "noise word emitted";
    EXPECT_LT(w.start, w.end);
    // The 1e-9 tolerances absorb rounding in the computed times.
    EXPECT_GE(w.start, previous_end - 1e-9) << "word times go backwards at " << w.text;
    EXPECT_LE(w.end, duration + 1e-9);
    EXPECT_GE(w.confidence, 0.0);
    EXPECT_LE(w.confidence, 1.0);
    previous_end = w.end;
  }
}

TEST_F(SphinxRecognition, SilenceAndEmptyInputGiveNoWords) {
  std::mt19937 rng(3);
  for (const double level : {0.0, 0.0003, 0.003}) {  // digital silence, -70 and -50 dBFS hiss
    // The spread is the level scaled to 16-bit full scale, e.g. 0.003 gives a standard deviation
    // of about 98.
    std::normal_distribution<double> noise(0, level * 32767);
    std::vector<std::int16_t> pcm(kPcmSampleRate * 3);
    // Clamped before the cast, so large draws saturate instead of overflowing int16.
    for (auto& s : pcm) s = static_cast<std::int16_t>(std::clamp(noise(rng), -32768.0, 32767.0));
    // An empty callback is passed where no cancellation is wanted.
    const auto words = recognizer_->transcribe(pcm, {});
    EXPECT_TRUE(words.empty()) << "level " << level << " heard: " << joined(words);
  }
  EXPECT_TRUE(recognizer_->transcribe({}, {}).empty());
}

TEST_F(SphinxRecognition, SameAudioGivesTheSameWordsAndTimesEveryTime) {
  TempDir dir;
  const std::string sentence = "please call the roll";
  ASSERT_TRUE(synthesize(sentence, dir / "s.wav"));
  const auto pcm = decode(dir / "s.wav", dir / "a.pcm");
  ASSERT_FALSE(pcm.empty());
  const double duration = static_cast<double>(pcm.size()) / kPcmSampleRate;
  // A warm decoder must not carry time or normalisation over from one chunk to the next.
  const auto first = recognizer_->transcribe(pcm, {});
  const auto second = recognizer_->transcribe(pcm, {});
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(first.size(), second.size()) << joined(first) << " / " << joined(second);
  // Only start times must match exactly; ends are only bounded by the duration.
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].text, second[i].text);
    EXPECT_DOUBLE_EQ(first[i].start, second[i].start);
    EXPECT_LE(second[i].end, duration + 1e-9);
  }
  EXPECT_LE(word_error_rate(sentence, joined(second)), 0.25) << joined(second);
}

TEST_F(SphinxRecognition, DecodersOnSeveralThreadsAgree) {
  TempDir dir;
  const std::string sentence = "the motion to adjourn is carried";
  ASSERT_TRUE(synthesize(sentence, dir / "s.wav"));
  const auto pcm = decode(dir / "s.wav", dir / "a.pcm");
  ASSERT_FALSE(pcm.empty());
  // The reference text comes from the shared decoder and is decoded before the threads start.
  const std::string expected = joined(recognizer_->transcribe(pcm, {}));
  // Workers start and run their own decoders at the same time; the library's shared state must not leak between them.
  std::vector<std::string> heard(3);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    threads.emplace_back([&, i] {
      SphinxRecognizer own;
      // Each thread runs two rounds, so a second pass on the same warm decoder is compared too;
      // only the last round's text is kept.
      for (int round = 0; round < 2; ++round) heard[i] = joined(own.transcribe(pcm, {}));
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& text : heard) EXPECT_EQ(text, expected);
  EXPECT_LE(word_error_rate(sentence, expected), 0.25) << expected;
}

TEST_F(SphinxRecognition, CancelledReturnsNothing) {
  // One second of constant non-zero samples; with the callback always true, nothing is returned.
  const std::vector<std::int16_t> noise(kPcmSampleRate, 1000);
  EXPECT_TRUE(recognizer_->transcribe(noise, [] { return true; }).empty());
}

struct LanguageCase {
  const char* code;
  bool supported;
};

// Prints the code in quotes, so the empty code shows as "".
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << "\"" << c.code << "\""; }

class RecognizerLanguages : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(RecognizerLanguages, EnglishOnly) {
  EXPECT_EQ(is_english_or_auto(GetParam().code), GetParam().supported) << GetParam().code;
}

INSTANTIATE_TEST_SUITE_P(Codes, RecognizerLanguages,
                         ::testing::Values(LanguageCase{"", true}, LanguageCase{"auto", true}, LanguageCase{"en", true},
                                           LanguageCase{"EN", true}, LanguageCase{"en-US", true},
                                           LanguageCase{"en_gb", true}, LanguageCase{"de", false},
                                           LanguageCase{"fr", false}, LanguageCase{"eng", false},
                                           LanguageCase{"es-EN", false}, LanguageCase{"en-", false}),
                         [](const auto& info) {
                           // Test names allow only letters, digits and underscores, so other
                           // characters become _ and the index is appended, e.g. en-US at index 4
                           // gives code_en_US_4 and the empty code gives code__0.
                           std::string name = std::string("code_") + info.param.code;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name + "_" + std::to_string(info.index);
                         });

TEST(SphinxModel, MissingModelIsAnError) {
  SphinxModelPaths paths = default_sphinx_model_paths();
  // Only the language model path is changed, so the throw comes from that one file being absent.
  paths.language_model = "/nonexistent/model.lm.bin";
  EXPECT_THROW(SphinxRecognizer{paths}, std::runtime_error);
}

TEST(SphinxModel, DefaultEngineNameMatchesInstance) {
  const auto recognizer = make_default_recognizer();
  EXPECT_EQ(recognizer->name(), default_recognizer_name());
  EXPECT_TRUE(recognizer->supports_language("en"));
  EXPECT_FALSE(recognizer->supports_language("de"));
}

}  // namespace
}  // namespace quorvel
