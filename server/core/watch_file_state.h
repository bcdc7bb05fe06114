#pragma once

#include "core/enum_text.h"

namespace quorvel {

// What became of a file the watcher took: a job runs for it, or it is settled.
enum class WatchFileState { Submitted, Delivered, Failed, Dropped };

template <>
struct EnumTexts<WatchFileState> {
  static constexpr std::pair<WatchFileState, std::string_view> table[] = {
      {WatchFileState::Submitted, "submitted"},
      {WatchFileState::Delivered, "delivered"},
      {WatchFileState::Failed, "failed"},
      {WatchFileState::Dropped, "dropped"},
  };
};

}  // namespace quorvel
