/*
 * Checks is_iso_date_time and readable_date_time. is_iso_date_time accepts a date with an optional
 * time and UTC offset, but only when the day exists and the clock and offset are in range.
 * readable_date_time writes such text as day, English month name, year and, if given, the clock
 * with the text's own offset; it does not convert to another zone. Text that is not accepted comes
 * back as given.
 */
#include "core/date_time.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Leap years follow the Gregorian rule, so 2000 has a 29 February and 1900 does not. Hours run 0
// to 23, and minutes and seconds 0 to 59. A time needs at least hours and minutes, and a space may
// stand for T. An offset runs from -12:00 to +14:00, so +14:30 is refused; it may be Z, hours
// only, or hours and minutes with or without a colon, but the hours must have two digits.
TEST(IsoDateTime, TakesOnlyDaysOnTheCalendarAndTimesOnTheClock) {
  const struct {
    const char* text;
    bool taken;
  } cases[] = {
      {"2024-03-05", true},
      {"2024-03-05T19:00", true},
      {"2024-03-05T19:00:00", true},
      {"2024-03-05 19:00:00", true},
      {"2024-03-05T19:00:00.5", true},
      {"2026-03-01T14:05:09.123Z", true},
      {"2024-03-05T19:00:00+01:00", true},
      {"2024-03-05T19:00:00-0530", true},
      {"2024-03-05T19:00:00+05", true},
      {"2024-03-05T19:00+14:00", true},
      {"2024-03-05T19:00:00-12:00", true},
      {"2024-02-29", true},
      {"2000-02-29", true},
      {"2024-12-31T23:59:59", true},
      {"2024-01-31", true},
      {"2025-02-29", false},
      {"1900-02-29", false},
      {"2025-02-30", false},
      {"2025-04-31", false},
      {"2025-13-01", false},
      {"2025-00-10", false},
      {"2025-01-00", false},
      {"2025-01-32", false},
      {"2024-03-05T24:00:00", false},
      {"2024-03-05T19:60:00", false},
      {"2024-03-05T19:00:60", false},
      {"2024-03-05T19:00:00+99:00", false},
      {"2024-03-05T19:00:00+14:30", false},
      {"2024-03-05T19:00:00-15", false},
      {"2024-03-05T19:00:00+01:60", false},
      {"2024-03-05T19:00:00+1:00", false},
      {"2024-03-05T19:00:00.", false},
      {"2024-03-05T19:00:00Zulu", false},
      {"2024-03-05T19", false},
      {"2024-03-05T", false},
      {"2024-03-05Tevening", false},
      {"2024-3-5", false},
      {"24-03-05", false},
      {"next tuesday", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_iso_date_time(c.text), c.taken) << c.text;
}

TEST(ReadableDateTime, WritesTheDayMonthNameYearAndClockOfItsOwnOffset) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"2026-12-09T19:00:00", "9 December 2026, 19:00"},
      {"2026-12-09 19:00", "9 December 2026, 19:00"},
      {"2024-03-05T07:05:59.999", "5 March 2024, 07:05"},
      {"2024-01-31", "31 January 2024"},
      {"2026-12-09T19:00:00Z", "9 December 2026, 19:00 UTC"},
      {"2026-12-09T19:00:00+01:00", "9 December 2026, 19:00 UTC+01:00"},
      {"2026-12-09T23:30-0530", "9 December 2026, 23:30 UTC-05:30"},
      {"2026-12-09T19:00+05", "9 December 2026, 19:00 UTC+05:00"},
      {"2026-12-09T19:00:00.25-03:00", "9 December 2026, 19:00 UTC-03:00"},
      // Stored before starts were checked: shown as given rather than guessed at.
      {"next tuesday", "next tuesday"},
      {"2025-02-30T10:00", "2025-02-30T10:00"},
      {"", ""},
  };
  // Fractional seconds are dropped, not rounded, so 07:05:59.999 shows 07:05. Z becomes "UTC", and
  // any offset is written as UTC±HH:MM; with no offset no zone is shown.
  for (const auto& c : cases) EXPECT_EQ(readable_date_time(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace quorvel
