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

// Records whose ids share a path: the archive takes a meeting's id or its document's,
// so each kind's ids begin with their own prefix and can never be taken for the other's.
// Ids made before the prefixes (bare hex) stay valid.
enum class IdKind { Meeting, Document };
std::string new_id(IdKind kind);

}  // namespace quorvel
