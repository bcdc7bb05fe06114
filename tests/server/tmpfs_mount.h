#pragma once
// A small disk of its own for a test: a tmpfs of a few megabytes mounted on a fresh folder
// (as root, which CI is), so a full disk or a read-only one is real to every writer, the
// server process's included. Where mounting is not allowed, `mounted()` is false and the
// test skips.

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace quorvel::testing {

class TmpfsMount {
 public:
  explicit TmpfsMount(std::size_t megabytes, bool read_only = false)
      : size_("size=" + std::to_string(megabytes) + "m") {
    point_ = dir_ / "disk";
    std::filesystem::create_directories(point_);
    mounted_ = ::mount("tmpfs", point_.c_str(), "tmpfs", read_only ? MS_RDONLY : 0, size_.c_str()) == 0;
  }
  ~TmpfsMount() {
    if (mounted_) ::umount2(point_.c_str(), MNT_DETACH);
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return point_; }
  std::filesystem::path operator/(const std::string& name) const { return point_ / name; }

  bool remount_read_only() {
    return ::mount("tmpfs", point_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, size_.c_str()) == 0;
  }

  // Writes a filler file until the disk refuses another byte; it goes with the mount.
  void fill() {
    std::vector<char> block(64 * 1024, 'x');
    std::FILE* f = std::fopen((point_ / ("filler-" + std::to_string(++fills_))).c_str(), "wb");
    if (!f) return;
    std::setvbuf(f, nullptr, _IONBF, 0);
    // Ever smaller writes take the last blocks too.
    for (std::size_t chunk = block.size(); chunk > 0;)
      if (std::fwrite(block.data(), 1, chunk, f) != chunk) chunk /= 2;
    std::fclose(f);
  }

 private:
  TempDir dir_{"quorvel-disk"};
  std::filesystem::path point_;
  std::string size_;
  bool mounted_ = false;
  int fills_ = 0;
};

}  // namespace quorvel::testing
