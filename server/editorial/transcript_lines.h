#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quorvel::editorial {

// Lines travel as JSON objects so that keys the server does not know survive. A line
// may carry per-word timings as `words`: [{"word", "start", "end"}, ...].

// The most lines one segment holds: a recording part of a few hours in short lines stays
// well inside; past it a save would hold the server's time and memory for seconds.
inline constexpr std::size_t kMostSegmentLines = 20000;

// Checks lines sent by an editor (`start`, `end` numbers, `speaker`, `text` texts) of a
// segment whose media lasts `duration` seconds (0 or less: not known) and keeps them as
// given, except timed words that no longer fall inside their line's time range (what is
// left of a split line), which are dropped rather than kept stale. A line may end up to
// a minute past the media (a day into it when its length is not known): the editor adds
// 5-second lines after the last one, and their times are never edited, so lines typed in
// at the very end run past it.
// More than kMostSegmentLines lines are refused (413) before any is looked at.
Result<nlohmann::json> accept_lines(nlohmann::json sent, double duration);

// The latest end accept_lines takes for a line of a segment whose media lasts `duration`.
double latest_line_end(double duration);

struct TimedWord {
  std::string text;  // as written
  std::string key;   // compared form: lower case, without punctuation
  double start = 0, end = 0;
};

// The words of a line's text, split at blanks.
std::vector<std::string> split_words(const std::string& text);
// The form two words are compared in.
std::string word_key(const std::string& word);

// Every word of the lines with a time: the line's own `words` when they match its text
// word for word, else the line's span shared out in proportion to the words' lengths.
std::vector<TimedWord> timed_words(const nlohmann::json& lines);

// The same from lines stored as JSON text, read a line at a time (a long transcript with
// timed words takes many times its text's size as a whole JSON value), with the first
// line's speaker, if it has one. Text that is not such a list gives no words.
struct TranscriptWords {
  std::vector<TimedWord> words;
  std::optional<std::string> first_speaker;
};
TranscriptWords timed_words_of_text(const std::string& lines);

}  // namespace quorvel::editorial
