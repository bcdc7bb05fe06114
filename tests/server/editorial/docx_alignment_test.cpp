// The times an edited document's lines get from the transcript they were edited from.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "documents/writers.h"
#include "editorial/docx_alignment.h"
#include "editorial/transcript_lines.h"

namespace quorvel::editorial {
namespace {

using json = nlohmann::json;

json line(double start, double end, const std::string& speaker, const std::string& text) {
  return {{"start", start}, {"end", end}, {"speaker", speaker}, {"text", text}};
}

std::vector<TranscriptLine> as_lines(const json& lines) {
  std::vector<TranscriptLine> out;
  for (const auto& l : lines)
    out.push_back({l["start"].get<double>(), l["end"].get<double>(), l["speaker"].get<std::string>(),
                   l["text"].get<std::string>()});
  return out;
}

// The cue times of an SRT file, in order.
std::vector<std::pair<std::string, std::string>> cue_times(const std::string& srt) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t at = 0;
  while ((at = srt.find(" --> ", at)) != std::string::npos) {
    out.emplace_back(srt.substr(at - 12, 12), srt.substr(at + 5, 12));
    at += 5;
  }
  return out;
}

// Paragraphs added in a word processor where the neighbours leave little or no time.
TEST(DocxAlignment, NewLinesBetweenTouchingLinesGetAReadableSpanAndNoCueOverlaps) {
  struct Case {
    const char* name;
    json transcript;
    std::vector<EditedLine> edited;
    std::vector<std::size_t> added;  // positions of the new lines in `edited`
    double least;                    // the span each new line must get at least
  };
  const std::vector<Case> cases = {
      {"touching",
       json::array({line(0, 3.14, "A", "first words here"), line(3.14, 6, "B", "second words there")}),
       {{"A", "first words here"}, {"C", "brand new remark"}, {"B", "second words there"}},
       {1},
       0.5},
      {"two_new_lines_touching",
       json::array({line(0, 3.14, "A", "first words here"), line(3.14, 6, "B", "second words there")}),
       {{"A", "first words here"}, {"C", "brand new"}, {"D", "another remark"}, {"B", "second words there"}},
       {1, 2},
       0.5},
      {"short_gap",
       json::array({line(0, 3, "A", "first words here"), line(3.2, 6, "B", "second words there")}),
       {{"A", "first words here"}, {"C", "brand new remark"}, {"B", "second words there"}},
       {1},
       0.5},
      {"before_the_first_line",
       json::array({line(0, 3, "A", "first words here"), line(3, 6, "B", "second words there")}),
       {{"C", "opening remark"}, {"A", "first words here"}, {"B", "second words there"}},
       {0},
       0.5},
      // Neighbours of 0.4 s each keep half their length; the new line gets what they spare.
      {"short_neighbours",
       json::array({line(0, 0.4, "A", "yes"), line(0.4, 0.8, "B", "no")}),
       {{"A", "yes"}, {"C", "maybe"}, {"B", "no"}},
       {1},
       0.4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json out = align_to_transcript(c.edited, c.transcript);
    ASSERT_EQ(out.size(), c.edited.size());
    for (const auto i : c.added)
      EXPECT_GE(out[i]["end"].get<double>() - out[i]["start"].get<double>(), c.least - 1e-6) << out.dump(1);
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_LT(out[i]["start"].get<double>(), out[i]["end"].get<double>()) << i;
      if (i > 0) {
        EXPECT_LE(out[i - 1]["end"].get<double>(), out[i]["start"].get<double>()) << i;
      }
      for (const auto& w : out[i]["words"]) {
        EXPECT_GE(w["start"].get<double>(), out[i]["start"].get<double>());
        EXPECT_LE(w["end"].get<double>(), out[i]["end"].get<double>());
      }
    }
    // A neighbour keeps at least half of what it had.
    for (std::size_t i = 0; i < out.size(); ++i)
      if (std::find(c.added.begin(), c.added.end(), i) == c.added.end()) {
        EXPECT_GE(out[i]["end"].get<double>() - out[i]["start"].get<double>(), 0.2 - 1e-6) << i;
      }
    const auto cues = cue_times(write_srt(as_lines(out)));
    ASSERT_EQ(cues.size(), out.size());
    for (std::size_t i = 1; i < cues.size(); ++i) EXPECT_LE(cues[i - 1].second, cues[i].first) << i;
  }
}

long status_kb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string l;
  while (std::getline(in, l))
    if (l.rfind(field + ":", 0) == 0) return std::stol(l.substr(field.size() + 1));
  return -1;
}

// 60,000 transcript words and as many edited ones, the lines cut into four paragraphs each
// with a word changed here and there: the alignment keeps every word that stayed on its own
// time, in memory that grows with the input (a full table would take most of a gigabyte).
TEST(DocxAlignment, ALongTranscriptIsAlignedInLinearMemory) {
  json transcript = json::array();
  std::vector<EditedLine> edited;
  std::vector<std::pair<std::size_t, double>> kept;  // edited line, the start its first (unchanged) word keeps
  unsigned seed = 5;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 4000; };
  double t = 0;
  for (int l = 0; l < 5000; ++l) {
    std::vector<std::string> words;
    std::vector<double> starts;
    std::string text;
    json timed = json::array();
    for (int w = 0; w < 12; ++w) {
      words.push_back("w" + std::to_string(next() % (w % 3 == 0 ? 4000 : 60)));
      starts.push_back(t);
      timed.push_back({{"word", words.back()}, {"start", t}, {"end", t + 0.3}});
      text += (w ? " " : "") + words.back();
      t += 0.35;
    }
    transcript.push_back({{"start", starts[0]}, {"end", t}, {"speaker", "S"}, {"text", text}, {"words", timed}});
    t += 0.5;
    for (int p = 0; p < 4; ++p) {
      std::string piece;
      for (int k = 0; k < 3; ++k) piece += (k ? " " : "") + (k == 2 && (l + p) % 7 == 0 ? "changed" : words[p * 3 + k]);
      kept.emplace_back(edited.size(), starts[p * 3]);
      edited.push_back({"S", piece});
    }
  }
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak from here on
  const long before = status_kb("VmRSS");
  const json out = align_to_transcript(edited, transcript);
  const long peak = status_kb("VmHWM");
  ASSERT_EQ(out.size(), edited.size());
  std::size_t on_time = 0;
  for (const auto& [i, start] : kept) on_time += std::abs(out[i]["words"][0]["start"].get<double>() - start) < 0.002;
  EXPECT_EQ(on_time, kept.size());
  ASSERT_GT(before, 0);
  EXPECT_LT((peak - before) / 1024, 200) << "MB over the memory before the alignment";
}

// Words of ordinary speech: three hundred in all, each said again and again.
struct CommonWords {
  unsigned seed = 11;
  std::string next() {
    seed = seed * 1103515245u + 12345u;
    return "w" + std::to_string((seed >> 8) % 300);
  }
  std::string line(int words) {
    std::string text;
    for (int w = 0; w < words; ++w) text += (w ? " " : "") + next();
    return text;
  }
};

// The line's words, each of them timed, from `start` on, 0.3 s apart.
json timed_line(double start, const std::string& speaker, const std::string& text) {
  json words = json::array();
  double t = start;
  for (const auto& w : split_words(text)) {
    words.push_back({{"word", w}, {"start", t}, {"end", t + 0.25}});
    t += 0.3;
  }
  return {{"start", start}, {"end", t - 0.05}, {"speaker", speaker}, {"text", text}, {"words", words}};
}

// Far more paragraphs than lines, and far fewer, of the same common words: the lines kept
// word for word keep their own times, however many paragraphs around them share their words.
TEST(DocxAlignment, ALineKeptAmongThousandsOfTheSameWordsKeepsItsTime) {
  CommonWords speech;
  struct Case {
    const char* name;
    json transcript;
    std::vector<EditedLine> edited;
    std::vector<std::pair<std::size_t, std::size_t>> kept;  // edited line, transcript line
  };
  std::vector<Case> cases;
  {
    // 20,000 paragraphs onto two lines: the first and the last kept, pasted text between.
    Case c{"twenty_thousand_onto_two", json::array(), {}, {}};
    c.transcript.push_back(timed_line(0, "A", speech.line(12)));
    c.transcript.push_back(timed_line(10, "B", speech.line(12)));
    c.edited.push_back({"A", c.transcript[0]["text"]});
    for (int p = 0; p < 19998; ++p) c.edited.push_back({"C", speech.line(12)});
    c.edited.push_back({"B", c.transcript[1]["text"]});
    c.kept = {{0, 0}, {19999, 1}};
    cases.push_back(std::move(c));
  }
  {
    // Two paragraphs onto 20,000 lines: every other line deleted.
    Case c{"two_onto_twenty_thousand", json::array(), {}, {}};
    for (int l = 0; l < 20000; ++l) c.transcript.push_back(timed_line(l * 4.0, "S", speech.line(12)));
    c.edited = {{"S", c.transcript[7000]["text"]}, {"S", c.transcript[15000]["text"]}};
    c.kept = {{0, 7000}, {1, 15000}};
    cases.push_back(std::move(c));
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json out = align_to_transcript(c.edited, c.transcript);
    ASSERT_EQ(out.size(), c.edited.size());
    for (const auto& [e, t] : c.kept) {
      const auto& was = c.transcript[t];
      // The line's outer edges are its own; neighbours of only new words may take from its
      // inner edge (never more than half) so that they can be read.
      const bool first = e == 0, last = e + 1 == out.size();
      EXPECT_GE(out[e]["start"].get<double>(), was["start"].get<double>() - 0.001) << e;
      EXPECT_LE(out[e]["end"].get<double>(), was["end"].get<double>() + 0.001) << e;
      if (first || out.size() == 2) {
        EXPECT_NEAR(out[e]["start"].get<double>(), was["start"].get<double>(), 0.001) << e;
      }
      if (last || out.size() == 2) {
        EXPECT_NEAR(out[e]["end"].get<double>(), was["end"].get<double>(), 0.001) << e;
      }
      EXPECT_GE(out[e]["end"].get<double>() - out[e]["start"].get<double>(),
                (was["end"].get<double>() - was["start"].get<double>()) / 2 - 0.001)
          << e;
    }
    for (std::size_t i = 1; i < out.size(); ++i)
      ASSERT_LE(out[i - 1]["end"].get<double>(), out[i]["start"].get<double>() + 1e-9) << i;
  }
}

}  // namespace
}  // namespace quorvel::editorial
