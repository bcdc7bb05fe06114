#pragma once
// Dates and times as clients write them: ISO 8601 text, checked against the calendar.

#include <string>
#include <string_view>

namespace quorvel {

// "YYYY-MM-DD", optionally followed by "T" or a blank and "hh:mm", ":ss", a fraction of
// a second and a UTC offset ("Z", "+hh:mm", "+hhmm" or "+hh"). The day must exist in
// its month (no 2025-02-30, no month 13), the time must be on a clock (hours 0-23,
// minutes and seconds 0-59) and an offset no further from UTC than 14 hours, the
// furthest any zone lies.
bool is_iso_date_time(std::string_view text);

// A start as a reader writes it: "9 December 2026, 19:00" (seconds dropped), with its
// offset when the text gives one ("… 19:00 UTC", "… 19:00 UTC+01:00"); the time stays
// the wall clock of that offset, never moved to another zone. A date alone gives the date
// alone. Text that is not such a date and time comes back unchanged.
std::string readable_date_time(std::string_view text);

}  // namespace quorvel
