/*
 * Tests group_into_passages, which packs speech chunks, given as sample ranges at 16 kHz, into
 * passages no longer than a limit. It also tests place_passage_words, which shifts
 * passage-relative word times into recording time and files each word under a chunk. The first
 * table covers empty input, exact fits, overflow into a new passage, a chunk longer than the limit
 * and a zero-length chunk. The later tests check placement by word middle, dropping of empty
 * words, clamping to the recording length, and that a word's start never falls behind the previous
 * word's end, even across passages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/passages.h"

namespace quorvel {
namespace {

constexpr std::size_t kRate = 16000;
// Converts seconds to samples at kRate, truncating toward zero; s(30) is 480000.
constexpr std::size_t s(double seconds) { return static_cast<std::size_t>(seconds * kRate); }

TEST(Passages, ChunksAreGroupedUpToTheLimitAndCutOnlyBetweenThem) {
  struct Case {
    std::string name;
    std::vector<SpeechChunk> chunks;
    std::vector<Passage> want;
  };
  // Case "the third would pass it": 0 to 25 s fits, but adding 26 to 32 s would span 32 s, which
  // is over 30, so a new passage begins at 26 s. Case "a long chunk": the 70 s chunk needs three
  // pieces of 70/3 s each, all with first and last chunk 1.
  const std::size_t limit = s(30);
  const std::vector<Case> cases{
      {"none", {}, {}},
      {"one short", {{s(1), s(3)}}, {{s(1), s(3), 0, 0}}},
      {"three fit in one", {{s(0), s(9)}, {s(10), s(19)}, {s(20), s(29)}}, {{s(0), s(29), 0, 2}}},
      {"exactly the limit", {{s(0), s(10)}, {s(12), s(30)}}, {{s(0), s(30), 0, 1}}},
      {"the third would pass it",
       {{s(0), s(12)}, {s(13), s(25)}, {s(26), s(32)}, {s(33), s(40)}},
       {{s(0), s(25), 0, 1}, {s(26), s(40), 2, 3}}},
      {"a long chunk alone is cut evenly",
       {{s(0), s(5)}, {s(6), s(76)}, {s(77), s(80)}},
       {{s(0), s(5), 0, 0}, {s(6), s(6) + s(70) / 3, 1, 1}, {s(6) + s(70) / 3, s(6) + 2 * s(70) / 3, 1, 1},
        {s(6) + 2 * s(70) / 3, s(76), 1, 1}, {s(77), s(80), 2, 2}}},
      {"an empty chunk is skipped", {{s(1), s(1)}, {s(2), s(3)}}, {{s(2), s(3), 1, 1}}},
  };
  for (const auto& c : cases) {
    const auto got = group_into_passages(c.chunks, limit);
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].begin, c.want[i].begin) << c.name << " #" << i;
      EXPECT_EQ(got[i].end, c.want[i].end) << c.name << " #" << i;
      EXPECT_EQ(got[i].first_chunk, c.want[i].first_chunk) << c.name << " #" << i;
      EXPECT_EQ(got[i].last_chunk, c.want[i].last_chunk) << c.name << " #" << i;
      // Every produced passage must respect the limit, whatever the case.
      EXPECT_LE(got[i].end - got[i].begin, limit) << c.name;
    }
  }
}

TEST(Passages, WordsGoToTheChunkOfTheirMiddleInRecordingTime) {
  // Chunks at 10-14 s and 16-20 s, one passage from 10 s.
  const std::vector<SpeechChunk> chunks{{s(10), s(14)}, {s(16), s(20)}};
  // The passage begins at 10 s, so 10 s is added to every word: "first" at 0.5 s lands at 10.5 s.
  // "straddles" lands at 13.0 to 16.6 s, and its middle, 14.8 s, is closer to chunk 0 (ending at
  // 14 s) than to chunk 1 (starting at 16 s). "second" would start at 16.5 s but is moved to 16.6
  // s. "late" ends at 22 s and is clamped to the 19.8 s length passed below.
  const Passage passage{s(10), s(20), 0, 1};
  std::vector<std::vector<RecognizedWord>> by_chunk;
  place_passage_words(passage,
                      {{"second", 6.5, 7.0, 0.9},  // out of order: sorted by start
                       {"first", 0.5, 1.0, 0.9},
                       {"", 2.0, 2.5, 0.9},          // no text: dropped
                       {"straddles", 3.0, 6.6, 0.9},  // middle 14.8 s: nearer the first chunk
                       {"late", 9.5, 12.0, 0.9}},     // runs past the passage and the recording
                      chunks, kRate, 19.8, by_chunk);
  ASSERT_EQ(by_chunk.size(), 2u);
  ASSERT_EQ(by_chunk[0].size(), 2u);
  EXPECT_EQ(by_chunk[0][0].text, "first");
  EXPECT_DOUBLE_EQ(by_chunk[0][0].start, 10.5);
  EXPECT_EQ(by_chunk[0][1].text, "straddles");
  ASSERT_EQ(by_chunk[1].size(), 2u);
  EXPECT_EQ(by_chunk[1][0].text, "second");
  // The next word starts no earlier than the straddling one ends: nothing overlaps.
  EXPECT_DOUBLE_EQ(by_chunk[0][1].end, 16.6);
  EXPECT_DOUBLE_EQ(by_chunk[1][0].start, 16.6);
  EXPECT_EQ(by_chunk[1][1].text, "late");
  EXPECT_DOUBLE_EQ(by_chunk[1][1].end, 19.8) << "clamped to the recording";
  EXPECT_LE(by_chunk[1][1].start, by_chunk[1][1].end);
}

TEST(Passages, TimesNeverGoBackAcrossTheCutsOfALongChunk) {
  const std::vector<SpeechChunk> chunks{{s(0), s(60)}};
  // A 60 s chunk with a 30 s limit splits into two 30 s passages, and both pieces belong to chunk
  // 0.
  const auto passages = group_into_passages(chunks, s(30));
  ASSERT_EQ(passages.size(), 2u);
  std::vector<std::vector<RecognizedWord>> by_chunk;
  // The first piece's last word runs to its end; the second's first word claims an earlier start.
  place_passage_words(passages[0], {{"a", 29.0, 30.0, 1}}, chunks, kRate, 60, by_chunk);
  // by_chunk is passed again, so words accumulate across both calls. "b" maps to 29.5 s, before
  // "a" ends at 30 s, so its start must be raised; "c" maps to 31.0 s and keeps that time.
  place_passage_words(passages[1], {{"b", -0.5, 0.4, 1}, {"c", 1.0, 1.5, 1}}, chunks, kRate, 60, by_chunk);
  ASSERT_EQ(by_chunk[0].size(), 3u);
  for (std::size_t i = 1; i < by_chunk[0].size(); ++i)
    EXPECT_GE(by_chunk[0][i].start, by_chunk[0][i - 1].end) << by_chunk[0][i].text;
  EXPECT_DOUBLE_EQ(by_chunk[0][2].start, 31.0);
}

}  // namespace
}  // namespace quorvel
