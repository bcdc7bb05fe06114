#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editorial/transcript_lines.h"

namespace quorvel::editorial {

struct EditedLine {
  std::string speaker;
  std::string text;
};

// Reads the paragraphs of an edited document: "[Speaker Name]" at a paragraph's start
// sets its speaker; a paragraph without one keeps the previous paragraph's speaker
// (`first_speaker` before any). Empty paragraphs are skipped.
std::vector<EditedLine> lines_from_paragraphs(const std::vector<std::string>& paragraphs,
                                              const std::string& first_speaker);

// The words of the lines' texts (as split_words would split them), counted without
// splitting them.
std::size_t word_count(const std::vector<EditedLine>& lines);

struct AlignedWord {
  std::string word;
  double start = 0, end = 0;
};

struct AlignedLine {
  double start = 0, end = 0;
  std::string speaker, text;
  std::vector<AlignedWord> words;
};

// Gives the edited lines the times of the transcript they were edited from, whose timed
// words are `transcript`: the edited words are aligned with them (an edit distance over
// words, so changed, merged, split and deleted paragraphs keep the times of what they still
// hold; stretches that both sides hold word for word are found first, so a line kept among
// many deleted or pasted ones keeps its own time); a line of only new words lies between its
// neighbours, with time taken from them where they touch. Times are in milliseconds, in
// order. Memory grows linearly with the input.
std::vector<AlignedLine> align_lines(const std::vector<EditedLine>& edited, const std::vector<TimedWord>& transcript);

// A line as stored, its times and its words' moved by `by` seconds (kept to milliseconds,
// never before 0).
nlohmann::json line_json(const AlignedLine& line, double by = 0);

// align_lines onto a transcript's lines, as stored lines.
nlohmann::json align_to_transcript(const std::vector<EditedLine>& edited, const nlohmann::json& transcript);

}  // namespace quorvel::editorial
