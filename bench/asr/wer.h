/*
 * Scores a transcript against its reference as word error rate. Both texts are cut into lower-case
 * words, with digits expanded into number words, ordinals and percentages, then the word-level
 * edit distance between them is divided by the number of reference words. normalised_words feeds
 * word_errors, which wer wraps; the detail helpers spell out integers.
 */
#pragma once
// Word error rate with the text normalised on both sides first: case, punctuation, hyphens,
// titles and numbers written the way the references write them (in words), so that a
// model is not charged for "Mr." against "mister" or "10" against "ten".

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace quorvel::bench {

namespace detail {

// Recursive on thousands and millions and only defined for n >= 0: 1500 gives "one thousand five
// hundred" and 342 gives "three hundred forty two", with no "and".
inline std::string number_words(long n) {
  static const char* ones[] = {"zero",    "one",     "two",       "three",    "four",     "five",    "six",
                               "seven",   "eight",   "nine",      "ten",      "eleven",   "twelve",  "thirteen",
                               "fourteen", "fifteen", "sixteen",  "seventeen", "eighteen", "nineteen"};
  static const char* tens[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
  if (n < 20) return ones[n];
  if (n < 100) return std::string(tens[n / 10]) + (n % 10 ? std::string(" ") + ones[n % 10] : "");
  if (n < 1000) return std::string(ones[n / 100]) + " hundred" + (n % 100 ? " " + number_words(n % 100) : "");
  if (n < 1000000) return number_words(n / 1000) + " thousand" + (n % 1000 ? " " + number_words(n % 1000) : "");
  return number_words(n / 1000000) + " million" + (n % 1000000 ? " " + number_words(n % 1000000) : "");
}

// "first" for 1, "twenty second" for 22: the ordinal of the last word of the cardinal.
inline std::string ordinal_words(long n) {
  static const std::map<std::string, std::string> irregular{
      {"one", "first"}, {"two", "second"}, {"three", "third"}, {"five", "fifth"},
      {"eight", "eighth"}, {"nine", "ninth"}, {"twelve", "twelfth"}};
  std::string words = number_words(n);
  // The last word is swapped for its ordinal: 22 gives head "twenty " and last "two", hence
  // "twenty second".
  const auto cut = words.rfind(' ');
  std::string last = cut == std::string::npos ? words : words.substr(cut + 1);
  const std::string head = cut == std::string::npos ? "" : words.substr(0, cut + 1);
  if (auto it = irregular.find(last); it != irregular.end()) return head + it->second;
  // Tens ending in y become "ieth" ("twentieth"); every other word gets "th" ("fourth",
  // "hundredth").
  if (last.back() == 'y') return head + last.substr(0, last.size() - 1) + "ieth";
  return head + last + "th";
}

}  // namespace detail

// Lower-case words of the text, numbers spelt out, titles written in full.
inline std::vector<std::string> normalised_words(const std::string& text) {
  static const std::map<std::string, std::string> titles{
      {"mr", "mister"}, {"mrs", "missus"}, {"dr", "doctor"}, {"ok", "okay"}};
  std::vector<std::string> out;
  // Splits a phrase on spaces, so "twenty two" counts as two words in the distance.
  auto push = [&out](const std::string& phrase) {
    std::size_t start = 0;
    while (start < phrase.size()) {
      const auto end = std::min(phrase.find(' ', start), phrase.size());
      if (end > start) out.push_back(phrase.substr(start, end - start));
      start = end + 1;
    }
  };
  std::string token;
  auto flush = [&] {
    // Apostrophes only count inside a word ("don't"), not as quotes around it.
    while (!token.empty() && token.back() == '\'') token.pop_back();
    while (!token.empty() && token.front() == '\'') token.erase(0, 1);
    if (token.empty()) return;
    std::size_t digits = 0;
    while (digits < token.size() && std::isdigit(static_cast<unsigned char>(token[digits]))) ++digits;
    // At most nine digits keeps stol within range and number_words below a billion; tokens such as
    // "3d" stay as they are.
    if (digits > 0 && digits <= 9) {
      const long n = std::stol(token.substr(0, digits));
      const std::string rest = token.substr(digits);
      if (rest.empty())
        push(detail::number_words(n));
      else if (rest == "st" || rest == "nd" || rest == "rd" || rest == "th")
        push(detail::ordinal_words(n));
      else if (rest == "%")
        push(detail::number_words(n) + " percent");
      else
        out.push_back(token);
    } else if (auto it = titles.find(token); it != titles.end()) {
      out.push_back(it->second);
    } else {
      out.push_back(token);
    }
    token.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<unsigned char>(text[i]);
    const bool between_digits = i > 0 && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i - 1])) &&
                                std::isdigit(static_cast<unsigned char>(text[i + 1]));
    // Bytes of 0x80 and above stay inside the word, so multi-byte letters do not split it.
    if (std::isalnum(ch) || ch == '\'' || ch >= 0x80)
      token.push_back(static_cast<char>(std::tolower(ch)));
    else if (ch == ',' && between_digits)
      continue;  // 1,500
    else if (ch == '%' && !token.empty())
      token.push_back('%');
    else
      flush();
  }
  // Emits the last token, which no separator followed.
  flush();
  return out;
}

struct WordErrors {
  std::size_t errors = 0;     // substitutions, insertions and deletions
  std::size_t reference = 0;  // words in the reference
  // An empty reference gives 0 even when the hypothesis has words.
  double rate() const { return reference == 0 ? 0.0 : static_cast<double>(errors) / static_cast<double>(reference); }
};

inline WordErrors word_errors(const std::string& reference, const std::string& hypothesis) {
  const auto r = normalised_words(reference), h = normalised_words(hypothesis);
  // Only two rows of the edit-distance table are kept, so memory grows with the hypothesis alone.
  std::vector<std::size_t> prev(h.size() + 1), cur(h.size() + 1);
  for (std::size_t j = 0; j <= h.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= r.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= h.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (r[i - 1] == h[j - 1] ? 0 : 1)});
    // After the swap prev holds the newest row, so prev[h.size()] at the end is the full distance.
    std::swap(prev, cur);
  }
  return {prev[h.size()], r.size()};
}

inline double wer(const std::string& reference, const std::string& hypothesis) {
  return word_errors(reference, hypothesis).rate();
}

}  // namespace quorvel::bench
