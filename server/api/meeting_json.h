#pragma once
// The wire form of meeting records, and a reader for request bodies that refuses
// wrong types with a `detail` naming the key.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "meetings/minutes.h"
#include "meetings/records.h"
#include "store/meeting_store.h"

namespace quorvel {

nlohmann::json to_json(const meetings::Meeting& m);
nlohmann::json to_json(const meetings::Attendee& a);
nlohmann::json to_json(const meetings::AgendaItem& i);
nlohmann::json to_json(const meetings::Motion& m);
nlohmann::json to_json(const meetings::Vote& v);
nlohmann::json to_json(const meetings::MinutesTemplate& t);
nlohmann::json to_json(const meetings::Minutes& m);

// A JSON array of the records' wire forms.
template <class T>
nlohmann::json list_json(const std::vector<T>& items) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& i : items) out.push_back(to_json(i));
  return out;
}

// Reads keys of one object; the first misfit is kept as the error and later reads
// return nothing. Absent keys read as nothing; null reads as "cleared" where a field
// may be cleared. Empty or blank optional texts read as cleared too. Texts longer than
// the reader's cap (in characters) are refused; a read may name a cap of its own
// (`most`, 0 for the reader's).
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
