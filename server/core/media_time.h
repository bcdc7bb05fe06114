#pragma once
// How far into a recording a time given by a client may lie.

namespace quorvel {

// When the recording's length is not known: a day, longer than any sitting.
inline constexpr double kLongestRecordingSeconds = 24.0 * 3600;

// The latest acceptable time in a recording of `length` seconds, `slack` past its end;
// a length of 0 or less is not known.
constexpr double latest_media_time(double length, double slack = 0) {
  return length > 0 ? length + slack : kLongestRecordingSeconds;
}

}  // namespace quorvel
