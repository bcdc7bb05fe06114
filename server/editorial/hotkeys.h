#pragma once
// The segment editor's keyboard bindings: the built-in map and the check a stored map
// passes. A combination is words joined by "+", the last the key name, the others
// "ctrl", "shift" or "alt".

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/enum_text.h"
#include "core/result.h"

namespace quorvel::editorial {

enum class HotkeyAction { PlayPause, Rewind, Forward, Save };

}  // namespace quorvel::editorial

namespace quorvel {

template <>
struct EnumTexts<editorial::HotkeyAction> {
  static constexpr std::pair<editorial::HotkeyAction, std::string_view> table[] = {
      {editorial::HotkeyAction::PlayPause, "play_pause"},
      {editorial::HotkeyAction::Rewind, "rewind"},
      {editorial::HotkeyAction::Forward, "forward"},
      {editorial::HotkeyAction::Save, "save"},
  };
};

}  // namespace quorvel

namespace quorvel::editorial {

// One binding per action, in the order the editor tries them.
using HotkeyMap = std::vector<std::pair<HotkeyAction, std::string>>;

const HotkeyMap& default_hotkeys();

// The combination in its one spelling (lower case, modifiers as ctrl, shift, alt), or
// 400 naming what is wrong with it.
Result<std::string> normalized_combination(std::string_view text);

// A client's map: every key an action, every value a well-formed combination, no two
// actions on one combination. Actions it leaves out keep their built-in binding.
Result<HotkeyMap> checked_hotkey_map(const nlohmann::json& config);

// In action order, so the reply reads in the order the bindings are tried.
nlohmann::ordered_json to_json(const HotkeyMap& map);
// A stored map read back; anything unreadable falls back to the built-in bindings.
HotkeyMap hotkey_map_from_json(const nlohmann::json& stored);

}  // namespace quorvel::editorial
