#pragma once
// Files the user dropped on the window, captured natively, which the page may then read under
// a reserved path. Nothing else on disk is reachable that way.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora::bridge {

struct DropItem {
  std::string url;   // "/__shell/drop/<n>"
  std::string name;  // the file's base name
  std::string path;
};

class DropRegistry {
 public:
  std::vector<DropItem> add(const std::vector<std::string>& paths);
  std::optional<std::string> find(const std::string& id) const;

 private:
  mutable std::mutex mutex_;
  unsigned next_ = 1;
  std::map<std::string, std::string> paths_;
};

// Whether a frame may show this URI: only our own origin (and the empty page).
bool is_own_url(std::string_view uri);

}  // namespace velmora::bridge
