#pragma once
// A full disk without a full disk: while one of these lives, a file's temporary copy is
// named "<file>.part", so a test can make that name a link to /dev/full, on which every
// write fails with ENOSPC.

#include <filesystem>

#include "documents/writers.h"

namespace quorvel::testing {

class FullDiskAt {
 public:
  // The next write of `file` meets a full disk.
  explicit FullDiskAt(const std::filesystem::path& file) : part_(file) {
    part_ += ".part";
    set_temporary_namer([](const std::filesystem::path& p) {
      auto tmp = p;
      tmp += ".part";
      return tmp;
    });
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::create_symlink("/dev/full", part_);
  }
  ~FullDiskAt() {
    set_temporary_namer({});
    std::error_code ignored;
    if (std::filesystem::is_symlink(part_, ignored)) std::filesystem::remove(part_, ignored);
  }
  FullDiskAt(const FullDiskAt&) = delete;
  FullDiskAt& operator=(const FullDiskAt&) = delete;
  const std::filesystem::path& part() const { return part_; }

 private:
  std::filesystem::path part_;
};

}  // namespace quorvel::testing
