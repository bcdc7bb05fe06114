/*
 * Names the states a model fetch passes through and converts each to and from its stored text.
 * model_state_from_text reverses to_text over the three states and gives nullopt for any other
 * text.
 */
#pragma once

#include <optional>
#include <string_view>

namespace quorvel {

// Where the fetch of a downloadable model stands.
enum class ModelState { downloading, downloaded, failed };

constexpr std::string_view to_text(ModelState s) {
  switch (s) {
    case ModelState::downloading: return "downloading";
    case ModelState::downloaded: return "downloaded";
    case ModelState::failed: return "failed";
  }
  return "failed";
}

constexpr std::optional<ModelState> model_state_from_text(std::string_view text) {
  for (auto s : {ModelState::downloading, ModelState::downloaded, ModelState::failed})
    if (to_text(s) == text) return s;
  return std::nullopt;
}

}  // namespace quorvel
