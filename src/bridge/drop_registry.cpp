/*
 * Records the paths of dropped files under fresh numeric ids, which the page later uses to get a
 * path back. Both adding and lookup go through one lock.
 */
#include "bridge/drop_registry.h"

#include "bridge/ipc.h"

namespace velmora::bridge {

std::vector<DropItem> DropRegistry::add(const std::vector<std::string>& paths) {
  std::lock_guard lock(mutex_);
  std::vector<DropItem> items;
  for (const auto& path : paths) {
    // Ids count up from 1 and are never reused, so each dropped path gets a new id, even when the
    // same file is dropped twice.
    std::string id = std::to_string(next_++);
    paths_[id] = path;
    auto slash = path.find_last_of('/');
    // The name is the text after the last "/": "/home/a/talk.wav" gives "talk.wav", and a path
    // without any "/" is its own name.
    items.push_back({std::string(kDropPrefix) + id, slash == std::string::npos ? path : path.substr(slash + 1), path});
  }
  return items;
}

std::optional<std::string> DropRegistry::find(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = paths_.find(id);
  if (it == paths_.end()) return std::nullopt;
  return it->second;
}

bool is_own_url(std::string_view uri) {
  if (uri == "about:blank") return true;
  std::string prefix = std::string(kOrigin) + "/";
  return uri.substr(0, prefix.size()) == prefix;
}

}  // namespace velmora::bridge
