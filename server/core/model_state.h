#pragma once

#include "core/enum_text.h"

namespace quorvel {

// Where the fetch of a downloadable model stands.
enum class ModelState { downloading, downloaded, failed };

inline constexpr std::pair<ModelState, std::string_view> kModelStateTexts[] = {
    {ModelState::downloading, "downloading"},
    {ModelState::downloaded, "downloaded"},
    {ModelState::failed, "failed"},
};

constexpr std::string_view to_text(ModelState s) { return enum_text(kModelStateTexts, s); }
constexpr std::optional<ModelState> model_state_from_text(std::string_view text) {
  return enum_from_text(kModelStateTexts, text);
}

}  // namespace quorvel
