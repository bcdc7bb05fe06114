#pragma once
// The files the page may write: exactly the paths the save dialog returned during this run.
// Shared between the save command (adds) and file writes (reads), hence the lock. Never stored.

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace velmora::bridge {

class PathScope {
 public:
  void allow(std::string path);
  bool allows(std::string_view path) const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> paths_;
};

}  // namespace velmora::bridge
