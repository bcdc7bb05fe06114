/*
 * Keeps the set of paths the page may write. A lookup matches the exact path text, with no
 * normalization, under the same lock that guards the set.
 */
#include "bridge/path_scope.h"

namespace velmora::bridge {

void PathScope::allow(std::string path) {
  std::lock_guard lock(mutex_);
  // A path allowed twice is stored once, so size counts distinct paths.
  paths_.insert(std::move(path));
}

bool PathScope::allows(std::string_view path) const {
  std::lock_guard lock(mutex_);
  return paths_.find(path) != paths_.end();
}

std::size_t PathScope::size() const {
  std::lock_guard lock(mutex_);
  return paths_.size();
}

}  // namespace velmora::bridge
