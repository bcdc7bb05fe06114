#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

// Gives the edited lines the times of the transcript they were edited from: the edited
// words are aligned with the transcript's timed words (an edit distance over words, so
// changed, merged, split and deleted paragraphs keep the times of what they still hold);
// a line of only new words lies between its neighbours, with time taken from them where
// they touch. Each line carries its `words`. Memory grows linearly with the input.
nlohmann::json align_to_transcript(const std::vector<EditedLine>& edited, const nlohmann::json& transcript);

}  // namespace quorvel::editorial
