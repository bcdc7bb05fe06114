#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace quorvel {

// "2026-03-01T14:05:09.123Z"
std::string iso_utc(std::chrono::system_clock::time_point t);
std::string now_iso();
std::int64_t now_epoch_seconds();
// Random opaque id: 32 lower-case hex digits.
std::string new_id();

}  // namespace quorvel
