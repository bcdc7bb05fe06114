/*
 * Checks ISO 8601 dates and times by hand, digit by digit, and rewrites valid ones for readers.
 * is_iso_date_time checks the date against the calendar, then passes the rest to is_time for the
 * clock and fraction, and is_time passes any tail to is_offset. readable_date_time runs that check
 * first, so its fixed positions are in range.
 */
#include "core/date_time.h"

#include <chrono>

namespace quorvel {
namespace {

// Reads `n` digits at `at` as a number; false when any of them is not a digit.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  // Bounds are checked before any digit is read.
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

constexpr int kFurthestOffsetMinutes = 14 * 60;

bool is_offset(std::string_view s) {
  if (s == "Z") return true;
  if (s.empty() || (s[0] != '+' && s[0] != '-')) return false;
  int hours = 0, minutes = 0;
  if (!digits(s, 1, 2, hours)) return false;
  // "+14" passes and "+15" fails.
  if (s.size() == 3) return hours * 60 <= kFurthestOffsetMinutes;
  // The colon is optional: "+05:30" and "+0530" both end with two minute digits. Any other length
  // is refused.
  const std::size_t at = s[3] == ':' ? 4 : 3;
  if (s.size() != at + 2 || !digits(s, at, 2, minutes)) return false;
  // "+14:30" fails, since 870 minutes exceeds 840.
  return minutes < 60 && hours * 60 + minutes <= kFurthestOffsetMinutes;
}

bool is_time(std::string_view s) {
  int hours = 0, minutes = 0, seconds = 0;
  if (!digits(s, 0, 2, hours) || s.size() < 5 || s[2] != ':' || !digits(s, 3, 2, minutes)) return false;
  if (hours > 23 || minutes > 59) return false;
  std::size_t at = 5;
  if (at < s.size() && s[at] == ':') {
    if (!digits(s, at + 1, 2, seconds) || seconds > 59) return false;
    at += 3;
    if (at < s.size() && s[at] == '.') {
      // A fraction may have any number of digits but needs at least one, so "12:00:00." fails.
      const std::size_t first = ++at;
      while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
      if (at == first) return false;
    }
  }
  // The rest must be empty or an offset, as in "12:00+01".
  return at == s.size() || is_offset(s.substr(at));
}

}  // namespace

bool is_iso_date_time(std::string_view s) {
  int y = 0, m = 0, d = 0;
  if (!digits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, m) || s[7] != '-' || !digits(s, 8, 2, d))
    return false;
  using namespace std::chrono;
  const year_month_day date{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  // ok() rejects days a month lacks, such as 2025-02-29, and months outside 1-12.
  if (!date.ok()) return false;
  if (s.size() == 10) return true;
  return (s[10] == 'T' || s[10] == ' ') && is_time(s.substr(11));
}

std::string readable_date_time(std::string_view s) {
  if (!is_iso_date_time(s)) return std::string(s);
  static constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
  int y = 0, m = 0, d = 0;
  // The validation already proved these digits, so their results are not checked.
  digits(s, 0, 4, y);
  digits(s, 5, 2, m);
  digits(s, 8, 2, d);
  std::string out = std::to_string(d) + " " + kMonths[m - 1] + " " + std::to_string(y);
  if (s.size() == 10) return out;
  out += ", ";
  // The hours and minutes at positions 11 to 15 are certain once validation passed.
  out += s.substr(11, 5);
  // What follows the clock time: seconds and a fraction, then the offset, if any.
  std::size_t at = 16;
  while (at < s.size() && s[at] != 'Z' && s[at] != '+' && s[at] != '-') ++at;
  const std::string_view offset = s.substr(at);
  if (offset == "Z") {
    out += " UTC";
  } else if (!offset.empty()) {
    // "+05" and "+0530" are written as "+05:00" and "+05:30".
    const std::string_view hours = offset.substr(0, 3);
    // "+0530" gives "+05" and "30", "+05:30" gives "+05" and "30", and "+05" gives "+05" and "00".
    const std::string_view minutes = offset.size() == 3 ? "00" : offset.substr(offset.size() - 2);
    out += " UTC";
    out += hours;
    out += ':';
    out += minutes;
  }
  return out;
}

}  // namespace quorvel
