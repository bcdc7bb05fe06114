#pragma once

#include <optional>
#include <string_view>

namespace quorvel {

// What became of a file the watcher took: a job runs for it, or it is settled.
enum class WatchFileState { submitted, delivered, failed, dropped };

constexpr std::string_view to_text(WatchFileState s) {
  switch (s) {
    case WatchFileState::submitted: return "submitted";
    case WatchFileState::delivered: return "delivered";
    case WatchFileState::failed: return "failed";
    case WatchFileState::dropped: return "dropped";
  }
  return "failed";
}

}  // namespace quorvel
