/*
 * Turns request bodies and query strings into checked values. JSON parsing gives a 400 error on
 * bad input, and small free functions read query values and text fields, trim text and check
 * names. BodyReader reads one JSON object field by field. Each read returns nothing once an error
 * is stored, and fail() keeps only the first error, so a handler can make all its reads and test
 * ok() once. Text reads go through raw_text, which applies the character cap and control-character
 * rule they share.
 */
#include "api/request_body.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <sstream>

#include "core/date_time.h"

namespace quorvel {
namespace {

bool is_blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

// Characters, not bytes: a name in Greek takes two bytes a letter.
std::size_t characters(const std::string& s) {
  // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx); "αβ" is four bytes and counts
  // as 2.
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

// A control character in `text`: C0 (tab and line breaks allowed in a paragraph), DEL, or
// C1 (U+0080 to U+009F, UTF-8 C2 80 to C2 9F). In a title or a file name they end up where
// no reader expects them; a NUL cuts the text short in every C library that reads it.
bool has_control(std::string_view text, bool paragraph) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (paragraph && (c == '\t' || c == '\n' || c == '\r')) continue;
    // A 0xC2 byte counts as C1 only when a following byte lies in 0x80..0x9F; C2 A9 passes.
    const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80;
    if (c < 0x20 || c == 0x7F || c1) return true;
  }
  return false;
}

std::string number_text(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

}  // namespace

Result<nlohmann::json> json_body(const http::Request& req, std::string_view detail) {
  // With exceptions off, malformed input parses to a discarded value, which is refused like a
  // non-object.
  auto j = nlohmann::json::parse(req.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return bad_request(std::string(detail));
  return j;
}

Result<nlohmann::json> json_list_body(const http::Request& req, std::string_view detail) {
  auto j = nlohmann::json::parse(req.body, nullptr, false);
  if (j.is_discarded() || !j.is_array()) return bad_request(std::string(detail));
  return j;
}

std::optional<std::string> query_value(const http::Request& req, const char* key) {
  const auto it = req.query.find(key);
  if (it == req.query.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> text_field(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string trimmed(std::string_view s) {
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  auto b = std::find_if_not(s.begin(), s.end(), space);
  // The backward search stops at b, so an all-space input gives b == e and an empty result; "  a b
  // " gives "a b".
  auto e = std::find_if_not(s.rbegin(), std::string_view::reverse_iterator(b), space).base();
  return std::string(b, e);
}

std::size_t utf16_length(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    // Lead bytes 0xF0 and up start four-byte sequences, which take a surrogate pair in UTF-16 and
    // count 2; an emoji counts 2, "é" counts 1.
    if ((c & 0xC0) != 0x80) n += (c >= 0xF0) ? 2 : 1;
  }
  return n;
}

Result<std::string> checked_name(std::string_view raw, std::size_t max_length) {
  std::string name = trimmed(raw);
  if (name.empty()) return bad_request("The name is empty");
  if (has_control(name, false)) return bad_request("The name must be one line without control characters");
  // With max_length 100, fifty emoji (100 units) pass and fifty-one (102) are refused.
  if (utf16_length(name) > max_length)
    return bad_request("Name must be " + std::to_string(max_length) + " characters or less");
  return name;
}

std::optional<std::string> BodyReader::raw_text(const char* key, std::size_t most) {
  if (error_) return std::nullopt;
  auto it = o_.find(key);
  if (it == o_.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    fail(std::string(key) + " must be text");
    return std::nullopt;
  }
  // A most of 0 selects the reader's cap, which defaults to npos, so texts are unbounded unless a
  // cap was given.
  const std::size_t cap = most ? most : cap_;
  const auto& text = it->get_ref<const std::string&>();
  if (characters(text) > cap) {
    fail(std::string(key) + " must be at most " + std::to_string(cap) + " characters long");
    return std::nullopt;
  }
  // Only a read naming its own cap is a paragraph; choice() uses the reader's cap, so choice
  // values must be one line.
  const bool paragraph = most != 0;
  if (has_control(text, paragraph)) {
    fail(std::string(key) + (paragraph ? " must not contain control characters other than tabs and line breaks"
                                       : " must be one line without control characters"));
    return std::nullopt;
  }
  return text;
}

void BodyReader::only_keys(std::initializer_list<const char*> known) {
  if (error_ || !o_.is_object()) return;
  std::string unknown;
  int count = 0;
  for (const auto& item : o_.items()) {
    const std::string& key = item.key();
    if (std::any_of(known.begin(), known.end(), [&key](const char* k) { return key == k; })) continue;
    // With known {"x", "y"} and keys "a" and "b", the message reads: Unknown keys "a", "b"; the
    // keys taken here are x, y.
    unknown += (count++ ? ", \"" : "\"") + key + "\"";
  }
  if (count == 0) return;
  std::string accepted;
  for (const char* k : known) accepted += (accepted.empty() ? "" : ", ") + std::string(k);
  fail((count == 1 ? "Unknown key " : "Unknown keys ") + unknown + "; the keys taken here are " + accepted);
}

std::optional<std::string> BodyReader::required_text(const char* key, std::size_t most) {
  auto t = raw_text(key, most);
  // A type or length error from raw_text is already stored, so only a missing or blank value is
  // reported here.
  if (!error_ && (!t || is_blank(*t))) fail(std::string(key) + " must not be empty");
  return error_ ? std::nullopt : t;
}

std::optional<std::string> BodyReader::nonblank_text(const char* key, std::size_t most) {
  auto t = raw_text(key, most);
  if (t && is_blank(*t)) fail(std::string(key) + " must not be empty");
  return error_ ? std::nullopt : t;
}

std::optional<std::string> BodyReader::text(const char* key, std::size_t most) {
  auto t = raw_text(key, most);
  if (t && is_blank(*t)) return std::nullopt;
  return t;
}

NullableText BodyReader::nullable_text(const char* key, std::size_t most) {
  if (error_ || !o_.contains(key)) return std::nullopt;
  // Once the key is present the outer value is set: null or blank gives a cleared inner value, and
  // so does a refused value with its error stored, so callers check ok().
  return NullableText(text(key, most));
}

NullableText BodyReader::nullable_date(const char* key) {
  auto v = nullable_text(key);
  // Lists and the archive group by the date in front, so it must be a day that exists.
  if (v && *v && !is_iso_date_time(**v)) {
    fail(std::string(key) +
         " must be a real date and time in ISO 8601, such as 2024-03-05T19:00:00 or 2024-03-05T19:00:00+01:00");
    return std::nullopt;
  }
  return v;
}

std::optional<long long> BodyReader::integer(const char* key, long long low, long long high) {
  if (error_) return std::nullopt;
  auto it = o_.find(key);
  if (it == o_.end() || it->is_null()) return std::nullopt;
  // Read unsigned numbers as such first: 2^63 and up do not fit a long long.
  const bool fits = it->is_number_unsigned()
                        ? it->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<long long>::max())
                        : it->is_number_integer();
  // A fraction such as 1.5 is not an integer and fails fits; with low 1 and high 10, both 0 and 11
  // are refused.
  if (!fits || it->get<long long>() < low || it->get<long long>() > high) {
    fail(std::string(key) + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return std::nullopt;
  }
  return it->get<long long>();
}

std::optional<bool> BodyReader::boolean(const char* key) {
  if (error_) return std::nullopt;
  auto it = o_.find(key);
  if (it == o_.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) {
    fail(std::string(key) + " must be true or false");
    return std::nullopt;
  }
  return it->get<bool>();
}

std::optional<std::optional<double>> BodyReader::nullable_number(const char* key, double most) {
  if (error_) return std::nullopt;
  auto it = o_.find(key);
  if (it == o_.end()) return std::nullopt;
  // Null gives a set outer value with an empty inner one, meaning cleared, unlike an absent key,
  // which gives nothing.
  if (it->is_null()) return std::optional<double>();
  // NaN fails both comparisons, so it is refused with the rest.
  if (!it->is_number() || !(it->get<double>() >= 0 && it->get<double>() <= most)) {
    // number_text uses stream output at default precision, so a limit of 86400 appears as "86400"
    // in the message.
    fail(std::string(key) + " must be a number of seconds from 0 to " + number_text(most));
    return std::nullopt;
  }
  return std::optional<double>(it->get<double>());
}

}  // namespace quorvel
