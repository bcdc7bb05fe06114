#include "store/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/out_of_space.h"

namespace quorvel {

std::string data_folder_refusal(int err, const std::filesystem::path& folder) {
  const std::string name = folder.string();
  switch (err) {
    case EWOULDBLOCK: return "another server is using the data folder " + name;
    case EROFS: return "the data folder " + name + " is read-only (it is on a read-only file system)";
    case EACCES:
    case EPERM: return "the data folder " + name + " cannot be written: permission denied";
    default:
      if (is_out_of_space(err)) return "the disk of the data folder " + name + " is full";
      return "the data folder " + name + " cannot be used: " + std::strerror(err);
  }
}

Result<DataFolderLock> DataFolderLock::take(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Error{500, data_folder_refusal(ec.value(), folder)};
  const auto path = folder / ".lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Error{500, data_folder_refusal(errno, folder)};
  DataFolderLock lock(fd);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return Error{409, data_folder_refusal(errno, folder)};
  // An existing lock file opens even in a folder that has since become read-only; the
  // database beside it could not be written, so say so now rather than at the first write.
  if (::access(folder.c_str(), W_OK) != 0) return Error{500, data_folder_refusal(errno, folder)};
  return lock;
}

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace quorvel
