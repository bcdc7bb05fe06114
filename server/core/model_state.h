#pragma once

#include "core/enum_text.h"

namespace quorvel {

// Where the fetch of a downloadable model stands.
enum class ModelState { Downloading, Downloaded, Failed };

template <>
struct EnumTexts<ModelState> {
  static constexpr std::pair<ModelState, std::string_view> table[] = {
      {ModelState::Downloading, "downloading"},
      {ModelState::Downloaded, "downloaded"},
      {ModelState::Failed, "failed"},
  };
};

}  // namespace quorvel
