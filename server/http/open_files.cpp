/*
 * Raises the soft descriptor limit to the hard one and turns a descriptor count into a connection
 * cap: a fixed reserve is set aside and each connection is allowed three descriptors, giving
 * between eight and one hundred thousand connections.
 */
#include "http/open_files.h"

#include <sys/resource.h>

#include <algorithm>

namespace quorvel::http {

namespace {
constexpr std::uint64_t kReserve = 128;
constexpr std::uint64_t kPerConnection = 3;  // its socket, an upload's file, a progress socket
constexpr int kFloor = 8;
constexpr int kCeiling = 100000;
}  // namespace

std::uint64_t raise_open_files_limit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return 1024;
  if (lim.rlim_cur != lim.rlim_max) {
    rlimit raised = lim;
    raised.rlim_cur = lim.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
  }
  return lim.rlim_cur == RLIM_INFINITY ? std::uint64_t{1} << 20 : static_cast<std::uint64_t>(lim.rlim_cur);
}

int connection_budget(std::uint64_t open_files) {
  // Up to 152 descriptors (128 + 3 × 8) give the floor of eight; 1024 gives (1024 − 128) / 3 =
  // 298.
  if (open_files <= kReserve + kPerConnection * kFloor) return kFloor;
  const std::uint64_t fit = (open_files - kReserve) / kPerConnection;
  return static_cast<int>(std::min<std::uint64_t>(fit, kCeiling));
}

}  // namespace quorvel::http
