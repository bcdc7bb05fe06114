#pragma once
// Two servers on one data folder would take each other's jobs back, so a server holds an
// exclusive lock on "<data>/.lock" for as long as it runs. A folder it cannot take is
// refused with its real cause: another server holds it, or the folder (or its disk)
// cannot be written.

#include <filesystem>
#include <string>
#include <utility>

#include "core/result.h"

namespace quorvel {

// Why the data folder cannot be used, for the errno of a failed create, open or lock.
std::string data_folder_refusal(int err, const std::filesystem::path& folder);

class DataFolderLock {
 public:
  // Creates the folder when it is missing and locks it.
  static Result<DataFolderLock> take(const std::filesystem::path& folder);

  DataFolderLock(DataFolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  DataFolderLock& operator=(DataFolderLock&&) = delete;
  DataFolderLock(const DataFolderLock&) = delete;
  ~DataFolderLock();

 private:
  explicit DataFolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace quorvel
