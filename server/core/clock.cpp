/*
 * Formats instants as ISO 8601 UTC text with milliseconds, and makes random 128-bit hex ids,
 * optionally prefixed by kind, from one process-wide generator guarded by a mutex.
 */
#include "core/clock.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>

namespace quorvel {

std::string iso_utc(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  // Whole seconds for gmtime_r; the remaining milliseconds are appended below.
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[40];
  std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  // Writes after strftime's text, so 123 ms gives ".123Z".
  std::snprintf(buf + n, sizeof buf - n, ".%03dZ", static_cast<int>(ms % 1000));
  return buf;
}

std::string now_iso() { return iso_utc(std::chrono::system_clock::now()); }

std::int64_t now_epoch_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string new_id() {
  static std::mutex m;
  // Seeded once from two random_device draws combined into 64 bits.
  static std::mt19937_64 rng{std::random_device{}() ^ (static_cast<std::uint64_t>(std::random_device{}()) << 32)};
  std::uint64_t a, b;
  {
    // The engine is shared by every calling thread.
    std::lock_guard lock(m);
    a = rng();
    b = rng();
  }
  char buf[33];
  // Each 64-bit value is printed as 16 zero-padded hex digits, giving 32 in all.
  std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b));
  return buf;
}

std::string new_id(IdKind kind) { return (kind == IdKind::Meeting ? "mtg-" : "doc-") + new_id(); }

}  // namespace quorvel
