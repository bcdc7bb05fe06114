#pragma once
// A file of spare bytes kept beside the database. Deleting rows writes to the journal, so
// on a disk that something else has filled a delete could fail for want of the very space
// it is meant to free; removing this file gives it the room.

#include <cstdint>
#include <filesystem>
#include <utility>

namespace quorvel {

class SpaceReserve {
 public:
  static constexpr std::uintmax_t kBytes = 8ull * 1024 * 1024;

  // An empty path keeps no reserve (memory databases).
  explicit SpaceReserve(std::filesystem::path path) : path_(std::move(path)) {}

  // Makes the file when it is missing and the disk has several times its size free, so
  // that the reserve itself never fills a disk. Best effort.
  void refill();
  // Removes the file; true when that freed its bytes.
  bool release();
  bool held() const;

 private:
  std::filesystem::path path_;
};

}  // namespace quorvel
