#pragma once

#include "core/enum_text.h"

namespace quorvel {

// What became of a file the watcher took: a job runs for it, or it is settled.
enum class WatchFileState { submitted, delivered, failed, dropped };

inline constexpr std::pair<WatchFileState, std::string_view> kWatchFileStateTexts[] = {
    {WatchFileState::submitted, "submitted"},
    {WatchFileState::delivered, "delivered"},
    {WatchFileState::failed, "failed"},
    {WatchFileState::dropped, "dropped"},
};

constexpr std::string_view to_text(WatchFileState s) { return enum_text(kWatchFileStateTexts, s); }

}  // namespace quorvel
