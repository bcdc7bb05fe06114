#pragma once
// Dates and times as clients write them: ISO 8601 text, checked against the calendar.

#include <string_view>

namespace quorvel {

// "YYYY-MM-DD", optionally followed by "T" or a blank and "hh:mm", ":ss", a fraction of
// a second and a UTC offset ("Z", "+hh:mm", "+hhmm" or "+hh"). The day must exist in
// its month (no 2025-02-30, no month 13), the time must be on a clock (hours 0-23,
// minutes and seconds 0-59) and an offset no further from UTC than 14 hours, the
// furthest any zone lies.
bool is_iso_date_time(std::string_view text);

}  // namespace quorvel
