/*
 * Keeps a reserve file of exactly kBytes: held checks its size, refill makes it only when missing
 * and the disk has room, and release deletes it to free the space.
 */
#include "store/space_reserve.h"

#include <fcntl.h>
#include <unistd.h>

namespace quorvel {

bool SpaceReserve::held() const {
  std::error_code ec;
  // A file of any other size, such as a partly written one, counts as not held, so refill
  // truncates and rewrites it.
  return !path_.empty() && std::filesystem::file_size(path_, ec) == kBytes && !ec;
}

void SpaceReserve::refill() {
  if (path_.empty() || held()) return;
  std::error_code ec;
  const auto space = std::filesystem::space(path_.parent_path(), ec);
  // Needs four times the reserve free: 32 MiB for the 8 MiB file.
  if (ec || space.available < 4 * kBytes) return;
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // Allocated, not sparse: a hole would free nothing when removed.
  const bool made = ::posix_fallocate(fd, 0, static_cast<off_t>(kBytes)) == 0;
  ::close(fd);
  if (!made) std::filesystem::remove(path_, ec);
}

bool SpaceReserve::release() {
  if (path_.empty()) return false;
  const bool had = held();
  std::error_code ec;
  std::filesystem::remove(path_, ec);
  return had && !ec;
}

}  // namespace quorvel
