#pragma once
// Reading requests, the same way in every handler: the body as JSON, its fields through
// a BodyReader (or the small readers below), query values. A refusal is an Error whose
// `detail` names the key; the handler answers it with respond().

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "http/message.h"

namespace quorvel {

// A field that may be left out (nothing), cleared (null inside) or set.
using NullableText = std::optional<std::optional<std::string>>;

// The body as a JSON object; anything else is a 400 with `detail`.
Result<nlohmann::json> json_body(const http::Request& req, std::string_view detail = "The body must be a JSON object");

// The body as a JSON array; anything else is a 400 with `detail`.
Result<nlohmann::json> json_list_body(const http::Request& req, std::string_view detail);

// The query parameter's value as sent, empty included; nothing when it is absent.
std::optional<std::string> query_value(const http::Request& req, const char* key);

// The key's value when it is text; nothing when it is missing or of another kind.
std::optional<std::string> text_field(const nlohmann::json& object, const char* key);

// Without leading and trailing white space.
std::string trimmed(std::string_view text);

// Length as the client counts it: UTF-16 code units.
std::size_t utf16_length(std::string_view text);

// A name a person typed: trimmed, not empty, one line without control characters, at most
// `max_length` characters.
Result<std::string> checked_name(std::string_view raw, std::size_t max_length = 100);

// Reads keys of one object; the first misfit is kept as the error and later reads
// return nothing. Absent keys read as nothing; null reads as "cleared" where a field
// may be cleared. Empty or blank optional texts read as cleared too. Texts longer than
// the reader's cap (in characters) are refused; a read may name a cap of its own
// (`most`, 0 for the reader's). A text read with the reader's cap is one line (a title,
// a name): no control character at all. A read naming its own cap takes a paragraph,
// which may hold tabs and line breaks but no other control character.
class BodyReader {
 public:
  explicit BodyReader(const nlohmann::json& object, std::size_t text_cap = std::string::npos)
      : o_(object), cap_(text_cap) {}
  BodyReader(nlohmann::json&&, std::size_t = 0) = delete;  // it keeps a reference

  // A text that must be present and not blank.
  std::optional<std::string> required_text(const char* key, std::size_t most = 0);
  // A text that, when present, must not be blank (a new name or title).
  std::optional<std::string> nonblank_text(const char* key, std::size_t most = 0);
  std::optional<std::string> text(const char* key, std::size_t most = 0);
  NullableText nullable_text(const char* key, std::size_t most = 0);
  // A calendar date, optionally with a time and a UTC offset (core/date_time.h).
  NullableText nullable_date(const char* key);
  // A whole number from `low` to `high`.
  std::optional<long long> integer(const char* key, long long low, long long high);
  std::optional<bool> boolean(const char* key);
  // Seconds from 0 to `most`.
  std::optional<std::optional<double>> nullable_number(const char* key, double most);

  template <class E, class Parse>
  std::optional<E> choice(const char* key, Parse parse) {
    auto t = raw_text(key);
    if (!t) return std::nullopt;
    auto v = parse(*t);
    if (!v) fail(std::string("Unknown ") + key + " \"" + *t + "\"");
    return v;
  }

  // Refuses every key of the object that is not in `known`, naming them.
  void only_keys(std::initializer_list<const char*> known);

  bool ok() const { return !error_; }
  const Error& error() const { return *error_; }
  void fail(std::string detail) {
    if (!error_) error_ = bad_request(std::move(detail));
  }

 private:
  std::optional<std::string> raw_text(const char* key, std::size_t most = 0);
  const nlohmann::json& o_;
  std::size_t cap_;
  std::optional<Error> error_;
};

}  // namespace quorvel
