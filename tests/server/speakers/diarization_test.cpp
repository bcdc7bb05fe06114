#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/vad.h"
#include "meeting_synth.h"
#include "speakers/diarize.h"

namespace quorvel {
namespace {

using testing::build_meeting;
using testing::Meeting;
using testing::meeting_script;
using testing::Utterance;
using testing::voice_cache;
using testing::window_accuracy;

// How the meeting is cut into the chunks handed to the diarizer.
enum class Chunking {
  utterances,  // one chunk per utterance, as a speech detector ideally finds them
  blind,       // every 20 s whatever is said, so most turn changes fall inside chunks
  detector,    // the server's own speech detector
};

struct MeetingCase {
  std::string name;
  int voices;
  bool count_given;
  unsigned seed;
  double floor;
  Chunking chunking = Chunking::utterances;
  bool interjections = false;  // voice 1 says only a word or two at a time
};

// A chair reads the business; a member only seconds and agrees.
std::vector<Utterance> interjection_script(unsigned seed) {
  const std::vector<std::string> shorts{"Yes, I agree.", "Second.", "No objection.", "Thank you, chair.", "So moved."};
  std::vector<Utterance> script;
  for (unsigned i = 0; i < 6; ++i) {
    script.push_back({0, testing::kSentences[(i + seed) % testing::kSentences.size()]});
    script.push_back({1, shorts[(i + seed) % shorts.size()]});
  }
  return script;
}

void PrintTo(const MeetingCase& c, std::ostream* os) { *os << c.name; }

std::vector<TimeSpan> chunks_of(const Meeting& m, Chunking chunking) {
  const double length = static_cast<double>(m.pcm.size()) / 16000;
  std::vector<TimeSpan> chunks;
  switch (chunking) {
    case Chunking::utterances: return m.spans;
    case Chunking::blind:
      for (double t = 0; t < length; t += 20) chunks.push_back({t, std::min(length, t + 20)});
      return chunks;
    case Chunking::detector:
      for (const auto& c : detect_speech(m.pcm, 16000)) {
        chunks.push_back({static_cast<double>(c.begin) / 16000, static_cast<double>(c.end) / 16000});
      }
      return chunks;
  }
  return chunks;
}

class DiarizeMeeting : public ::testing::TestWithParam<MeetingCase> {};

TEST_P(DiarizeMeeting, FindsWhoSpeaksWhen) {
  const auto& c = GetParam();
  auto script = c.interjections ? interjection_script(c.seed) : meeting_script(c.voices, 10, c.seed);
  if (c.voices == 1) {
    for (auto& u : script) u.voice = 2;
  }
  const Meeting m = build_meeting(voice_cache(), script, 0.5, c.seed);
  ASSERT_FALSE(m.pcm.empty()) << "flite and sox are needed to build the meeting";
  DiarizationOptions options;
  if (c.count_given) options.num_speakers = c.voices;
  const DiarizationResult d = diarize(m.pcm, chunks_of(m, c.chunking), options);

  EXPECT_EQ(d.labels.size(), static_cast<std::size_t>(c.voices));
  EXPECT_GE(window_accuracy(m, d), c.floor);
  // Labels are numbered by first appearance and the turns run in time order.
  int next = 0;
  for (std::size_t i = 0; i < d.turns.size(); ++i) {
    ASSERT_LE(d.turns[i].speaker, next);
    if (d.turns[i].speaker == next) ++next;
    if (i > 0) {
      EXPECT_GE(d.turns[i].start, d.turns[i - 1].end - 1e-9);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Meetings, DiarizeMeeting,
    ::testing::Values(MeetingCase{"three_voices_count_given", 3, true, 5, 0.9},
                      MeetingCase{"three_voices_count_estimated", 3, false, 5, 0.9},
                      MeetingCase{"four_voices_count_given", 4, true, 9, 0.9},
                      MeetingCase{"four_voices_count_estimated", 4, false, 9, 0.9},
                      MeetingCase{"one_voice_count_estimated", 1, false, 3, 0.99},
                      MeetingCase{"three_voices_blind_chunks", 3, false, 1, 0.9, Chunking::blind},
                      MeetingCase{"four_voices_blind_chunks", 4, true, 5, 0.9, Chunking::blind},
                      MeetingCase{"four_voices_detected_chunks", 4, false, 1, 0.9, Chunking::detector},
                      MeetingCase{"short_interjections_count_estimated", 2, false, 4, 0.9, Chunking::utterances, true}),
    [](const auto& info) { return info.param.name; });

// Words every 0.3 s across a span, as a recogniser would time them.
std::vector<TimedWord> words_across(double start, double end) {
  std::vector<TimedWord> words;
  int i = 0;
  for (double t = start + 0.05; t + 0.25 <= end; t += 0.3) words.push_back({"w" + std::to_string(i++), t, t + 0.25});
  return words;
}

struct ChunkCase {
  std::string name;
  std::vector<int> voices_in_chunk;  // utterances spoken back to back with no pause to cut at
  std::size_t lines;
};

void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }

class SpeakerChangeInsideChunk : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(SpeakerChangeInsideChunk, SplitsTheLineWhereTheVoiceChanges) {
  const auto& c = GetParam();
  // The chunk under test first, then a few separate utterances of both voices.
  std::vector<Utterance> script;
  for (std::size_t i = 0; i < c.voices_in_chunk.size(); ++i) {
    script.push_back({c.voices_in_chunk[i], testing::kSentences[i + 3]});
  }
  for (int i = 0; i < 4; ++i) script.push_back({i % 2, testing::kSentences[10 + i]});
  const Meeting m = build_meeting(voice_cache(), script, 0.1, 21);
  ASSERT_FALSE(m.pcm.empty()) << "flite and sox are needed to build the meeting";

  const std::size_t in_chunk = c.voices_in_chunk.size();
  std::vector<TimeSpan> chunks{{m.spans.front().start, m.spans[in_chunk - 1].end}};
  for (std::size_t i = in_chunk; i < m.spans.size(); ++i) chunks.push_back(m.spans[i]);
  DiarizationOptions options;
  options.num_speakers = 2;
  const DiarizationResult d = diarize(m.pcm, chunks, options);

  std::vector<std::vector<TimedWord>> chunk_words;
  for (const auto& ch : chunks) chunk_words.push_back(words_across(ch.start, ch.end));
  const auto lines = lines_from_words(chunk_words, d);
  std::vector<TranscriptLine> first_chunk;
  for (const auto& line : lines) {
    if (line.end <= chunks.front().end + 1e-9) first_chunk.push_back(line);
  }
  ASSERT_EQ(first_chunk.size(), c.lines);
  for (std::size_t i = 1; i < first_chunk.size(); ++i) {
    EXPECT_NE(first_chunk[i].speaker, first_chunk[i - 1].speaker);
    // The split lies near the true change (within the window's reach).
    double nearest = 1e9;
    for (std::size_t u = 1; u < in_chunk; ++u)
      nearest = std::min(nearest, std::abs(first_chunk[i].start - m.spans[u].start));
    EXPECT_LT(nearest, 0.6) << "line " << i << " starts at " << first_chunk[i].start;
  }
  EXPECT_EQ(lines.front().speaker, "SPEAKER_00");
}

INSTANTIATE_TEST_SUITE_P(Chunks, SpeakerChangeInsideChunk,
                         ::testing::Values(ChunkCase{"two_voices", {0, 1}, 2}, ChunkCase{"three_turns", {1, 0, 1}, 3},
                                           ChunkCase{"one_voice_twice", {0, 0}, 1}),
                         [](const auto& info) { return info.param.name; });

struct AlternatingCase {
  std::string name;
  std::vector<int> voices;  // indices into kVoices, taking turns one sentence each
  int sentences;
  std::size_t first_sentence;
  unsigned seed;
  double gap = 0.8;
};

void PrintTo(const AlternatingCase& c, std::ostream* os) { *os << c.name; }

class AutomaticCount : public ::testing::TestWithParam<AlternatingCase> {};

// Sentences whose words pull a few windows of one voice away from the rest of it must not
// come back as an extra speaker, nor put a second label inside the sentence; and voices
// that say a single sentence each are still told apart.
TEST_P(AutomaticCount, KeepsEachSentenceUnderOneLabel) {
  const auto& c = GetParam();
  std::vector<Utterance> script;
  for (int i = 0; i < c.sentences; ++i) {
    script.push_back(
        {c.voices[i % c.voices.size()], testing::kSentences[(c.first_sentence + i) % testing::kSentences.size()]});
  }
  const Meeting m = build_meeting(voice_cache(), script, c.gap, c.seed);
  ASSERT_FALSE(m.pcm.empty()) << "flite and sox are needed to build the meeting";
  // As a job hands them over: the speech detector's chunks, one line per chunk unless the
  // speaker changes inside it.
  const std::vector<TimeSpan> chunks = chunks_of(m, Chunking::detector);
  ASSERT_EQ(chunks.size(), m.spans.size()) << "each sentence should be a chunk of its own";
  const DiarizationResult d = diarize(m.pcm, chunks, {});
  EXPECT_EQ(d.labels.size(), c.voices.size());

  std::vector<std::vector<TimedWord>> chunk_words;
  for (const auto& ch : chunks) chunk_words.push_back(words_across(ch.start, ch.end));
  const auto lines = lines_from_words(chunk_words, d);
  ASSERT_EQ(lines.size(), chunks.size()) << "a sentence was split between two labels";
  // One label per voice, the same each time the voice comes back.
  std::map<int, std::string> label_of;
  std::set<std::string> labels;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto [it, fresh] = label_of.emplace(m.speakers[i], lines[i].speaker);
    EXPECT_EQ(it->second, lines[i].speaker) << "sentence " << i;
    if (fresh) labels.insert(lines[i].speaker);
  }
  EXPECT_EQ(labels.size(), c.voices.size());
}

INSTANTIATE_TEST_SUITE_P(Recordings, AutomaticCount,
                         ::testing::Values(AlternatingCase{"awb_kal16", {2, 3}, 6, 20, 21},
                                           AlternatingCase{"awb_kal16_again", {2, 3}, 6, 22, 23},
                                           AlternatingCase{"awb_kal16_rms", {2, 3, 0}, 9, 0, 1},
                                           AlternatingCase{"rms_slt_kal16", {0, 1, 3}, 6, 5, 6},
                                           AlternatingCase{"one_sentence_each_of_two", {2, 3}, 2, 0, 1, 0.5},
                                           AlternatingCase{"one_sentence_each_of_three", {2, 3, 0}, 3, 0, 1}),
                         [](const auto& info) { return info.param.name; });

TEST(Diarize, SpansTooShortToEmbedTakeANeighboursSpeaker) {
  const Meeting m = build_meeting(voice_cache(), {{0, testing::kSentences[0]}, {1, testing::kSentences[1]}}, 0.5, 2);
  ASSERT_FALSE(m.pcm.empty());
  std::vector<TimeSpan> spans = m.spans;
  // A 0.15 s blip right after the first utterance: too short for an embedding.
  spans.insert(spans.begin() + 1, TimeSpan{m.spans[0].end + 0.05, m.spans[0].end + 0.2});
  const DiarizationResult d = diarize(m.pcm, spans, {});
  ASSERT_EQ(d.labels.size(), 2u);
  bool covered = false;
  for (const auto& t : d.turns) {
    if (t.start <= spans[1].start + 1e-9 && t.end >= spans[1].end - 1e-9) {
      covered = true;
      EXPECT_EQ(t.speaker, 0);
    }
  }
  EXPECT_TRUE(covered);
}

TEST(Diarize, NothingToEmbedGivesNoTurnsOrOneSpeaker) {
  const std::vector<std::int16_t> silence(16000 * 3, 0);
  EXPECT_TRUE(diarize(silence, {}, {}).turns.empty());
  const DiarizationResult quiet = diarize(silence, {{0.5, 2.5}}, {});
  ASSERT_EQ(quiet.labels.size(), 1u);
  ASSERT_EQ(quiet.turns.size(), 1u);
  EXPECT_DOUBLE_EQ(quiet.turns[0].start, 0.5);
  EXPECT_DOUBLE_EQ(quiet.turns[0].end, 2.5);
  // Spans past the end of the audio are cut to it.
  const DiarizationResult past = diarize(silence, {{2.0, 9.0}}, {});
  ASSERT_EQ(past.turns.size(), 1u);
  EXPECT_DOUBLE_EQ(past.turns[0].end, 3.0);
}

}  // namespace
}  // namespace quorvel
