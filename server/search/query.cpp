#include "search/query.h"

#include <algorithm>
#include <cstdint>

namespace quorvel::search {
namespace {

// Blanks and every other ASCII control character part words, as the index's tokenizer
// parts them; a NUL kept inside a quoted phrase would break the full-text expression.
bool is_blank(unsigned char c) { return c <= ' ' || c == 0x7F; }

// Decodes one UTF-8 sequence at `i`; malformed bytes read as one unknown code point.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  char32_t cp = extra == 3 ? (b & 0x07) : extra == 2 ? (b & 0x0F) : extra == 1 ? (b & 0x1F) : b;
  ++i;
  for (; extra > 0 && i < s.size(); --extra, ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (c & 0x3F);
  }
  return extra == 0 ? cp : 0xFFFD;
}

// Whether the index's tokenizer keeps this code point as part of a word. ASCII is
// exact; beyond it, punctuation, symbols, emoji and joiners separate words and
// everything else (letters of any script, marks, digits) belongs to one.
bool is_word_char(char32_t cp) {
  if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  if (cp < 0xC0)
    return cp == 0xAA || cp == 0xB5 || cp == 0xBA || (cp >= 0xB2 && cp <= 0xB3) || cp == 0xB9 ||
           (cp >= 0xBC && cp <= 0xBE);
  if (cp == 0xD7 || cp == 0xF7) return false;
  if (cp >= 0x2000 && cp <= 0x2BFF) return false;    // general punctuation, symbols, arrows, dingbats
  if (cp >= 0x3000 && cp <= 0x303F) return false;    // ideographic punctuation
  if (cp >= 0xFE00 && cp <= 0xFE0F) return false;    // variation selectors
  if (cp >= 0xFE30 && cp <= 0xFE6F) return false;    // compatibility punctuation
  if (cp >= 0xFF00 && cp <= 0xFF0F) return false;    // full-width punctuation
  if (cp >= 0x1F000 && cp <= 0x1FAFF) return false;  // emoji and pictographs
  if (cp >= 0xE0000 && cp <= 0xE007F) return false;  // tags
  if (cp == 0xFFFD) return false;
  return true;
}

bool has_word_char(std::string_view word) {
  for (std::size_t i = 0; i < word.size();)
    if (is_word_char(next_code_point(word, i))) return true;
  return false;
}

std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_blank(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

std::string quoted(std::string_view word) {
  std::string out = "\"";
  for (char c : word) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

std::vector<std::string> query_terms(std::string_view words) {
  std::vector<std::string> out;
  for (auto w : words_of(words)) {
    if (!has_word_char(w)) continue;
    auto term = quoted(w);
    if (std::find(out.begin(), out.end(), term) == out.end()) out.push_back(std::move(term));
  }
  return out;
}

std::string match_expression(const std::vector<std::string>& terms) {
  std::string out;
  for (const auto& t : terms) {
    if (!out.empty()) out += " AND ";
    out += t;
  }
  return out;
}

std::string any_term_expression(std::string_view match) {
  // A phrase holds no blank, so " AND " only ever stands between two of them.
  constexpr std::string_view kAnd = " AND ";
  std::string out;
  for (std::size_t at = 0;;) {
    const auto next = match.find(kAnd, at);
    out += match.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
    if (next == std::string_view::npos) return out;
    out += " OR ";
    at = next + kAnd.size();
  }
}

std::optional<Completion> completion_of(std::string_view text) {
  if (text.empty() || is_blank(static_cast<unsigned char>(text.back()))) return std::nullopt;
  std::size_t start = text.size();
  while (start > 0 && !is_blank(static_cast<unsigned char>(text[start - 1]))) --start;
  // The word as the tokenizer would begin it: leading punctuation is no part of it.
  std::string_view word = text.substr(start);
  std::size_t skip = 0;
  for (std::size_t i = 0; i < word.size();) {
    const std::size_t at = i;
    if (is_word_char(next_code_point(word, i))) {
      skip = at;
      break;
    }
    skip = i;
  }
  word = word.substr(skip);
  if (word.empty() || !has_word_char(word)) return std::nullopt;
  std::string prefix(word);
  std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return Completion{std::string(text.substr(0, start)), std::move(prefix)};
}

}  // namespace quorvel::search
