/*
 * Runs run_transcription end to end on audio generated with sox. ScriptedRecognizer returns
 * predictable words for every chunk, so the tests can check segments, timing, speaker labels,
 * output names, file contents and progress values. The run helper records each progress call and
 * passes a cancel predicate. Parameterised suites cover failure paths (language, non-media input,
 * unknown format, recognizer exception, cancellation) and speaker-name matchers. The last two
 * tests use SphinxRecognizer on synthesized speech to check word error rate, line timing, docx
 * text and diarization into two speakers.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

#include <zip.h>
#include <pugixml.hpp>

#include "asr/sphinx_recognizer.h"
#include "documents/result_json.h"
#include "core/out_of_space.h"
#include "jobs/pipeline.h"
#include "media/decode.h"
#include "media_fixtures.h"

namespace quorvel {
namespace {

using testing::quoted;
using testing::read_file;
using testing::run_quietly;
using testing::synthesize;
using testing::TempDir;
using testing::word_error_rate;

// Hears "motion N" in the middle of every chunk it is given, so tests know what to expect.
class ScriptedRecognizer : public Recognizer {
 public:
  std::string name() const override { return "scripted"; }
  // The failure table's "de" and "fr" are rejected, and in those cases the recognizer is never
  // called.
  bool supports_language(std::string_view code) const override { return code == "en" || code.empty(); }
  std::vector<RecognizedWord> transcribe(std::span<const std::int16_t> pcm, const CancelledFn&) override {
    // The counter rises before the throw check, so a crashing call is still counted in
    // expected_calls.
    ++calls;
    if (throw_on_call == calls) throw std::runtime_error("decoder crashed");
    // Chunk length in seconds. For a 1.4 s chunk the words are "motion" from 0.2 to 0.7 s and the
    // number from 0.7 to 1.2 s, which matches a burst that starts 0.2 s into the chunk and lasts
    // one second.
    const double length = static_cast<double>(pcm.size()) / kPcmSampleRate;
    // The second word is the call count, so segment i reads "motion i+1" when chunks arrive in
    // order, one per call.
    return {{"motion", 0.2, length / 2, 0.9}, {std::to_string(calls), length / 2, length - 0.2, 0.8}};
  }
  int calls = 0;
  int throw_on_call = 0;
};

// Three 1-second tones with a second of silence between them: three speech chunks.
std::filesystem::path three_bursts(const TempDir& dir) {
  const auto path = dir / "bursts.wav";
  // The layout is gap, tone, gap, tone, gap, tone, gap: four seconds of silence and three of tone,
  // 7 s in all, with bursts starting at 1, 3 and 5 s.
  const bool ok = run_quietly("sox -n -r 16000 -c 1 -b 16 " + quoted(dir / "tone.wav") + " synth 1 sine 440") &&
                  run_quietly("sox -n -r 16000 -c 1 -b 16 " + quoted(dir / "gap.wav") + " trim 0 1") &&
                  run_quietly("sox " + quoted(dir / "gap.wav") + " " + quoted(dir / "tone.wav") + " " +
                              quoted(dir / "gap.wav") + " " + quoted(dir / "tone.wav") + " " + quoted(dir / "gap.wav") +
                              " " + quoted(dir / "tone.wav") + " " + quoted(dir / "gap.wav") + " " + quoted(path));
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
  // returning void.
  EXPECT_TRUE(ok);
  return path;
}

// created_at_iso supplies the {date} used in output names. The four default formats let the tests
// check every writer.
TranscriptionOptions options_for(const std::string& original) {
  TranscriptionOptions o;
  o.original_name = original;
  o.job_id = "job7";
  o.created_at_iso = "2025-01-02T03:04:05Z";
  o.output_formats = {"json", "txt", "srt", "docx"};
  return o;
}

struct Run {
  TranscriptionOutcome outcome;
  std::vector<std::pair<double, std::string>> progress;
};

// The default cancel predicate never fires. The progress lambda appends to result by reference,
// and this is safe because result outlives the call.
Run run(
    const std::filesystem::path& input, const TempDir& dir, const TranscriptionOptions& options, Recognizer& r,
    CancelledFn cancelled = [] { return false; }) {
  Run result;
  result.outcome = run_transcription(
      input, dir / "work", dir / "out", options, r,
      [&](double p, const std::string& m) { result.progress.emplace_back(p, m); }, cancelled);
  return result;
}

TEST(Pipeline, TranscribesEachChunkAndWritesEveryFormat) {
  TempDir dir;
  const auto input = three_bursts(dir);
  ScriptedRecognizer recognizer;
  auto options = options_for("Budget Hearing.wav");
  // As expected_files shows, {original} becomes the upload name without its extension, {date} the
  // date part of created_at_iso, and {model} the engine name "scripted".
  options.output_name_template = "{original}_{date}_{model}";
  const auto r = run(input, dir, options, recognizer);
  const auto& o = r.outcome;
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(o.engine, "scripted");
  EXPECT_FALSE(o.has_video);
  EXPECT_NEAR(o.duration, 7.0, 0.01);
  ASSERT_EQ(o.segments.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // Bursts start at 1, 3 and 5 s, and each segment should span its burst to within 20 ms.
    const double burst_start = 1.0 + 2.0 * static_cast<double>(i);
    EXPECT_EQ(o.segments[i].text, "motion " + std::to_string(i + 1));
    EXPECT_EQ(o.segments[i].speaker, "SPEAKER_00");
    // Chunks start 0.2 s before the burst and the scripted words 0.2 s into the chunk.
    EXPECT_NEAR(o.segments[i].start, burst_start, 0.02);
    EXPECT_NEAR(o.segments[i].end, burst_start + 1.0, 0.02);
  }
  EXPECT_EQ(o.speakers, std::vector<std::string>{"SPEAKER_00"});

  const std::map<std::string, std::string> expected_files{{"json", "Budget Hearing_2025-01-02_scripted.json"},
                                                          {"txt", "Budget Hearing_2025-01-02_scripted.txt"},
                                                          {"srt", "Budget Hearing_2025-01-02_scripted.srt"},
                                                          {"docx", "Budget Hearing_2025-01-02_scripted.docx"}};
  EXPECT_EQ(o.output_files, expected_files);
  for (const auto& [format, file] : o.output_files) EXPECT_TRUE(std::filesystem::exists(dir / "out" / file)) << file;

  // Each txt line is "[HH:MM:SS] speaker: text" followed by a newline.
  EXPECT_EQ(read_file(dir / "out" / o.output_files.at("txt")),
            "[00:00:01] SPEAKER_00: motion 1\n[00:00:03] SPEAKER_00: motion 2\n[00:00:05] SPEAKER_00: motion 3\n");
  const auto json = nlohmann::json::parse(read_file(dir / "out" / o.output_files.at("json")));
  EXPECT_EQ(json, result_to_json(o)) << "the json file must be the result the server returns";
  EXPECT_EQ(json.at("output_files").size(), 4u);

  // Progress rises, starts at 0 and never claims to be finished.
  ASSERT_FALSE(r.progress.empty());
  // Progress must start at exactly 0, never decrease, and end between 0.9 and just under 1, so the
  // pipeline itself never reports a finished job.
  EXPECT_EQ(r.progress.front().first, 0.0);
  for (std::size_t i = 1; i < r.progress.size(); ++i) EXPECT_GE(r.progress[i].first, r.progress[i - 1].first);
  EXPECT_LT(r.progress.back().first, 1.0);
  EXPECT_GE(r.progress.back().first, 0.9);
}

// With no template, the name is the upload name minus its last extension: "rec.2024.wav" becomes
// "rec.2024". Listing "txt" twice still writes one file.
TEST(Pipeline, EmptyTemplateAndNoFormats) {
  TempDir dir;
  const auto input = three_bursts(dir);
  ScriptedRecognizer recognizer;
  auto options = options_for("rec.2024.wav");
  options.output_formats = {"txt", "txt"};
  auto r = run(input, dir, options, recognizer);
  ASSERT_TRUE(r.outcome.ok) << r.outcome.error;
  EXPECT_EQ(r.outcome.output_files, (std::map<std::string, std::string>{{"txt", "rec.2024.txt"}}));

  // A fresh folder, so files from the first run cannot satisfy the empty-output check.
  TempDir other;
  options.output_formats.clear();
  // With no formats the job still succeeds and still produces all three segments, but writes
  // nothing.
  r = run(input, other, options, recognizer);
  ASSERT_TRUE(r.outcome.ok) << r.outcome.error;
  EXPECT_TRUE(r.outcome.output_files.empty());
  EXPECT_EQ(r.outcome.segments.size(), 3u);
}

struct FailureCase {
  const char* name;
  const char* language;    // null: no language
  const char* input_text;  // null: three tone bursts
  std::vector<std::string> formats;
  // 0 never matches, because calls is already 1 or more when it is compared.
  int throw_on_call;
  int cancel_after_calls;  // 0: never
  const char* error_start;
  int expected_calls;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PipelineFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PipelineFailure, FailsWithAReasonAndNoOutputs) {
  const auto& c = GetParam();
  TempDir dir;
  std::filesystem::path input;
  if (c.input_text) {
    input = dir / "upload.mp4";
    // Plain text in a file named .mp4, so the content, not the extension, must mark it as
    // non-media.
    std::ofstream(input) << c.input_text;
  } else {
    input = three_bursts(dir);
  }
  ScriptedRecognizer recognizer;
  recognizer.throw_on_call = c.throw_on_call;
  auto options = options_for("x.mp4");
  if (c.language) options.language = c.language;
  // An empty list keeps the four formats from options_for.
  if (!c.formats.empty()) options.output_formats = c.formats;
  const auto r = run(input, dir, options, recognizer,
                     [&] { return c.cancel_after_calls > 0 && recognizer.calls >= c.cancel_after_calls; });
  EXPECT_FALSE(r.outcome.ok);
  EXPECT_TRUE(r.outcome.error.starts_with(c.error_start)) << r.outcome.error;
  EXPECT_TRUE(r.outcome.output_files.empty());
  EXPECT_EQ(recognizer.calls, c.expected_calls);
  // The output folder may exist, but it must be empty.
  EXPECT_FALSE(std::filesystem::exists(dir / "out") && !std::filesystem::is_empty(dir / "out"));
  for (const auto& [p, m] : r.progress) EXPECT_LT(p, 1.0);
}

// "language_checked_before_decoding" pairs "fr" with non-media input and still expects the
// language error, so language is checked first. "unknown_format" expects zero calls, so formats
// are checked before recognition. "recognizer_throws" fails on the second call, and the exception
// text follows "Transcription failed: ".
INSTANTIATE_TEST_SUITE_P(
    Cases, PipelineFailure,
    ::testing::Values(
        FailureCase{"unsupported_language", "de", nullptr, {}, 0, 0, "Language \"de\" is not supported", 0},
        FailureCase{
            "language_checked_before_decoding", "fr", "not media", {}, 0, 0, "Language \"fr\" is not supported", 0},
        FailureCase{"text_file_named_mp4", nullptr, "this is not a video", {}, 0, 0, "Not a media file", 0},
        FailureCase{"unknown_format", nullptr, nullptr, {"txt", "pdf"}, 0, 0, "Unknown output format \"pdf\"", 0},
        FailureCase{"recognizer_throws", "en", nullptr, {}, 2, 0, "Transcription failed: decoder crashed", 2},
        FailureCase{"cancelled_between_chunks", nullptr, nullptr, {}, 0, 1, "Cancelled", 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct MatcherCase {
  const char* name;
  std::function<std::map<std::string, std::string>()> matcher;
  std::map<std::string, std::string> expected;
  const char* txt_first_line;
};

void PrintTo(const MatcherCase& c, std::ostream* os) { *os << c.name; }

class PipelineSpeakerNames : public ::testing::TestWithParam<MatcherCase> {};

TEST_P(PipelineSpeakerNames, MatchesReachResultAndFiles) {
  const auto& c = GetParam();
  TempDir dir;
  const auto input = three_bursts(dir);
  ScriptedRecognizer recognizer;
  auto options = options_for("x.wav");
  std::size_t seen_lines = 0;
  // The matcher receives the decoded audio (7 s at kPcmSampleRate) and the transcript lines. The
  // map it returns, from label to name, is what reaches speaker_matches.
  options.match_speakers = [&](const PcmReader& pcm, const std::vector<TranscriptLine>& lines) {
    EXPECT_NEAR(static_cast<double>(pcm.size()) / kPcmSampleRate, 7.0, 0.01);
    seen_lines = lines.size();
    return c.matcher();
  };
  const auto r = run(input, dir, options, recognizer);
  ASSERT_TRUE(r.outcome.ok) << r.outcome.error;
  EXPECT_EQ(seen_lines, 3u);
  EXPECT_EQ(r.outcome.speaker_matches, c.expected);
  // Matched names change the rendered files, but segments keep their SPEAKER_ labels.
  EXPECT_EQ(r.outcome.segments[0].speaker, "SPEAKER_00") << "lines keep their labels";
  const std::string txt = read_file(dir / "out" / r.outcome.output_files.at("txt"));
  EXPECT_EQ(txt.substr(0, txt.find('\n')), c.txt_first_line);
  const auto json = nlohmann::json::parse(read_file(dir / "out" / r.outcome.output_files.at("json")));
  using Names = std::map<std::string, std::string>;
  EXPECT_EQ(json.at("speaker_matches").get<Names>(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PipelineSpeakerNames,
    ::testing::Values(
        MatcherCase{"named",
                    [] {
                      return std::map<std::string, std::string>{{"SPEAKER_00", "Clerk Ana"}};
                    },
                    {{"SPEAKER_00", "Clerk Ana"}},
                    "[00:00:01] Clerk Ana: motion 1"},
        MatcherCase{"unknown_label_and_empty_name_dropped",
                    [] {
                      // SPEAKER_07 is not a speaker in this transcript, and SPEAKER_00's name is
                      // empty. Both entries are dropped, leaving an empty map and the plain label
                      // in the txt file.
                      return std::map<std::string, std::string>{{"SPEAKER_07", "Ghost"}, {"SPEAKER_00", ""}};
                    },
                    {},
                    "[00:00:01] SPEAKER_00: motion 1"},
        MatcherCase{"matcher_failure_keeps_transcript",
                    []() -> std::map<std::string, std::string> { throw std::runtime_error("profile store offline"); },
                    {},
                    "[00:00:01] SPEAKER_00: motion 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pipeline, SilentRecordingCompletesWithAnEmptyTranscript) {
  TempDir dir;
  const auto input = dir / "silence.wav";
  // 44.1 kHz stereo silence, so decoding has to resample and downmix, yet the 4 s duration must
  // still come through.
  ASSERT_TRUE(run_quietly("sox -n -r 44100 -c 2 " + quoted(input) + " trim 0 4"));
  ScriptedRecognizer recognizer;
  const auto r = run(input, dir, options_for("silence.wav"), recognizer);
  ASSERT_TRUE(r.outcome.ok) << r.outcome.error;
  EXPECT_EQ(recognizer.calls, 0) << "silence must not reach the recognizer";
  EXPECT_TRUE(r.outcome.segments.empty());
  EXPECT_TRUE(r.outcome.speakers.empty());
  EXPECT_NEAR(r.outcome.duration, 4.0, 0.01);
  // An empty transcript gives an empty txt file and a json "segments" field that is present as an
  // empty array.
  EXPECT_EQ(read_file(dir / "out" / r.outcome.output_files.at("txt")), "");
  const auto json = nlohmann::json::parse(read_file(dir / "out" / r.outcome.output_files.at("json")));
  EXPECT_TRUE(json.at("segments").is_array());
  EXPECT_TRUE(json.at("segments").empty());
}

TEST(Pipeline, UnwritableOutputFolderFailsAndLeavesNoFiles) {
  TempDir dir;
  const auto input = three_bursts(dir);
  ScriptedRecognizer recognizer;
  std::filesystem::create_directories(dir / "out");
  // A folder where the docx should go makes that one write fail after txt and srt succeeded.
  std::filesystem::create_directories(dir / "out" / "x.docx");
  const auto r = run(input, dir, options_for("x.wav"), recognizer);
  EXPECT_FALSE(r.outcome.ok);
  EXPECT_TRUE(r.outcome.error.starts_with("Could not write the docx file")) << r.outcome.error;
  EXPECT_FALSE(std::filesystem::exists(dir / "out" / "x.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out" / "x.srt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out" / "x.json"));
}

TEST(Pipeline, AProgressWriteOnAFullDiskNamesTheDiskAndLeavesNoPart) {
  TempDir dir;
  const auto input = three_bursts(dir);
  ScriptedRecognizer recognizer;
  const auto outcome = run_transcription(
      input, dir / "work", dir / "out", options_for("x.wav"), recognizer,
      [](double p, const std::string& message) {
        // Throws ENOSPC only on a later "Decoding audio" report. The outcome must carry
        // kDiskFullDetail, no chunk may reach the recognizer, and the partly written decode file
        // must be removed.
        if (message == "Decoding audio" && p > 0.01)
          throw std::system_error(ENOSPC, std::generic_category(), "progress not stored");
      },
      [] { return false; });
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, kDiskFullDetail);
  EXPECT_EQ(recognizer.calls, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "work" / "audio-16k.pcm.part"));
}

TEST(Pipeline, CancelledBeforeStartRecognisesNothing) {
  TempDir dir;
  const auto input = three_bursts(dir);
  ScriptedRecognizer recognizer;
  // A predicate that is true from the start must stop the run before any chunk is recognised.
  const auto r = run(input, dir, options_for("x.wav"), recognizer, [] { return true; });
  EXPECT_FALSE(r.outcome.ok);
  EXPECT_EQ(r.outcome.error, "Cancelled");
  EXPECT_EQ(recognizer.calls, 0);
}

TEST(PipelineWithSpeech, TwoSentencesBecomeTwoTimedLines) {
  TempDir dir;
  const std::string first = "good evening and welcome to the regular meeting of the city council";
  const std::string second = "the clerk will now call the roll";
  ASSERT_TRUE(synthesize(first, dir / "a.wav"));
  ASSERT_TRUE(synthesize(second, dir / "b.wav"));
  const auto input = dir / "meeting.mp4";
  // sox adds 0.5 s of silence before the first sentence and 1.5 s after it, then appends the
  // second. ffmpeg encodes the result as AAC in an mp4, so the real decode path is used.
  ASSERT_TRUE(
      run_quietly("sox " + quoted(dir / "a.wav") + " " + quoted(dir / "a-tail.wav") + " pad 0.5 1.5") &&
      run_quietly("sox " + quoted(dir / "a-tail.wav") + " " + quoted(dir / "b.wav") + " " + quoted(dir / "both.wav")) &&
      run_quietly("ffmpeg -y -i " + quoted(dir / "both.wav") + " -c:a aac " + quoted(input)));
  SphinxRecognizer recognizer;
  auto options = options_for("meeting.mp4");
  options.language = "en";
  const auto r = run(input, dir, options, recognizer);
  ASSERT_TRUE(r.outcome.ok) << r.outcome.error;
  EXPECT_EQ(r.outcome.engine, default_recognizer_name());
  ASSERT_EQ(r.outcome.segments.size(), 2u);
  const auto& lines = r.outcome.segments;
  EXPECT_LE(word_error_rate(first + " " + second, lines[0].text + " " + lines[1].text), 0.25)
      << lines[0].text << " / " << lines[1].text;
  // Each line holds its own sentence: most of the first one's words are in line one.
  EXPECT_LE(word_error_rate(first, lines[0].text), 0.5) << lines[0].text;
  // The 0.5 s lead-in must not be counted in the first line, and the lines must not touch.
  EXPECT_GE(lines[0].start, 0.3);
  EXPECT_LT(lines[0].end, lines[1].start);
  EXPECT_LE(lines[1].end, r.outcome.duration + 1e-9);

  int err = 0;
  // The docx is a zip archive. The test reads word/document.xml whole and joins every w:t run,
  // because one line's text may be split across several runs.
  zip_t* archive = zip_open((dir / "out" / r.outcome.output_files.at("docx")).c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(archive, nullptr);
  zip_stat_t st;
  ASSERT_EQ(zip_stat(archive, "word/document.xml", 0, &st), 0);
  std::string xml(st.size, '\0');
  zip_file_t* f = zip_fopen(archive, "word/document.xml", 0);
  ASSERT_NE(f, nullptr);
  zip_fread(f, xml.data(), st.size);
  zip_fclose(f);
  zip_close(archive);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xml.c_str()));
  std::string all_text;
  for (const auto& t : doc.select_nodes("//w:t")) all_text += std::string(t.node().text().get()) + " ";
  EXPECT_NE(all_text.find(lines[1].text), std::string::npos) << all_text;
}

TEST(PipelineWithSpeech, DiarizationLabelsTwoVoices) {
  TempDir dir;
  // Speaks text with a named flite voice, then converts it to 16 kHz mono 16-bit with one second
  // of silence after it.
  const auto voice = [&](const char* name, const char* text, const std::string& out) {
    return run_quietly(std::string("flite -voice ") + name + " -t '" + text + "' -o " +
                       quoted(dir / (out + "-raw.wav"))) &&
           run_quietly("sox " + quoted(dir / (out + "-raw.wav")) + " -r 16000 -c 1 -b 16 " +
                       quoted(dir / (out + ".wav")) + " pad 0 1");
  };
  // The first and third clips share one voice and the second uses another. That is why the first
  // and last segments expect SPEAKER_00 and some segment in between expects SPEAKER_01.
  ASSERT_TRUE(voice("rms", "good evening and welcome to the regular meeting of the council", "a"));
  ASSERT_TRUE(voice("slt", "thank you chair the minutes of the last meeting are ready for approval", "b"));
  ASSERT_TRUE(voice("rms", "is there a motion to approve the minutes as written", "c"));
  ASSERT_TRUE(run_quietly("sox " + quoted(dir / "a.wav") + " " + quoted(dir / "b.wav") + " " + quoted(dir / "c.wav") +
                          " " + quoted(dir / "meeting.wav")));
  SphinxRecognizer recognizer;
  auto options = options_for("meeting.wav");
  options.diarize = true;
  options.num_speakers = 2;
  const auto r = run(dir / "meeting.wav", dir, options, recognizer);
  ASSERT_TRUE(r.outcome.ok) << r.outcome.error;
  EXPECT_EQ(r.outcome.speakers, (std::vector<std::string>{"SPEAKER_00", "SPEAKER_01"}));
  ASSERT_GE(r.outcome.segments.size(), 3u);
  EXPECT_EQ(r.outcome.segments.front().speaker, "SPEAKER_00");
  EXPECT_EQ(r.outcome.segments.back().speaker, "SPEAKER_00");
  const bool second_voice_heard = std::any_of(r.outcome.segments.begin(), r.outcome.segments.end(),
                                              [](const TranscriptLine& l) { return l.speaker == "SPEAKER_01"; });
  EXPECT_TRUE(second_voice_heard);
}

}  // namespace
}  // namespace quorvel
