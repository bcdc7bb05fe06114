#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::search {

// The user's words as full-text phrases: each word between blanks or control characters
// becomes one quoted phrase (inner quotes doubled), so nothing the user types is read as
// query syntax. Words without a letter or digit would match nothing and are left out, as
// are repeats.
std::vector<std::string> query_terms(std::string_view words);

// The phrases joined so that every one must match; empty when there are none.
std::string match_expression(const std::vector<std::string>& terms);

// The phrases of such an expression joined so that any one of them matches: the lines
// whose change can move the expression's scores.
std::string any_term_expression(std::string_view match);

// A query whose last word is being typed: the words before it as typed, and the last
// word folded the way the index folds ASCII letters (lower case). Nothing when the text
// ends in a blank or holds no word.
struct Completion {
  std::string head;    // the text before the last word, with its trailing blank
  std::string prefix;  // the last word, lower-cased
};
std::optional<Completion> completion_of(std::string_view text);

}  // namespace quorvel::search
