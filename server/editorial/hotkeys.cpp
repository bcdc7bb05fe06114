/*
 * Checks and normalizes the key combinations bound to editor actions. A combination such as
 * "Shift+Ctrl+S" is lower-cased and split at "+". Its last part must be a named key or one UTF-8
 * character, and every other part a distinct modifier. It is rewritten with the modifiers in a
 * fixed order. checked_hotkey_map lays a JSON object of overrides over the defaults and rejects
 * two actions sharing one combination, while hotkey_map_from_json falls back to the defaults whole
 * when stored settings fail those checks.
 */
#include "editorial/hotkeys.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace quorvel::editorial {
namespace {

// This order is the order modifiers are written back in, and normalized_combination indexes its
// held flags by position here.
constexpr std::string_view kModifiers[] = {"ctrl", "shift", "alt"};

// Key names as a keyboard event gives them, lower-cased, for keys that print nothing.
const std::set<std::string, std::less<>>& named_keys() {
  // Built once, on first use; the names are lower-case because combinations are lowered before
  // lookup.
  static const std::set<std::string, std::less<>> names = [] {
    std::set<std::string, std::less<>> n = {"space",    "enter",   "tab",       "escape",    "backspace",
                                            "delete",   "insert",  "home",      "end",       "pageup",
                                            "pagedown", "arrowup", "arrowdown", "arrowleft", "arrowright"};
    for (int i = 1; i <= 24; ++i) n.insert("f" + std::to_string(i));
    return n;
  }();
  return names;
}

// One printable character (one UTF-8 code point that is not white space or a control).
bool is_single_character(std::string_view key) {
  if (key.empty()) return false;
  const auto lead = static_cast<unsigned char>(key[0]);
  // Byte length from the lead byte: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
  // continuation or other lead byte gives 0. The key must be exactly that long, so "ab" fails.
  const std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
  if (length == 0 || key.size() != length) return false;
  // A one-byte key must be visible ASCII, which rejects space and controls; longer keys are only
  // checked for 10xxxxxx continuation bytes.
  if (length == 1) return std::isgraph(lead) != 0;
  return std::all_of(key.begin() + 1, key.end(), [](char c) { return (static_cast<unsigned char>(c) >> 6) == 0x2; });
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

const HotkeyMap& default_hotkeys() {
  static const HotkeyMap map = {{HotkeyAction::PlayPause, "space"},
                                {HotkeyAction::Rewind, "f3"},
                                {HotkeyAction::Forward, "f4"},
                                {HotkeyAction::Save, "ctrl+s"}};
  return map;
}

Result<std::string> normalized_combination(std::string_view text) {
  // Error messages quote the text as the caller gave it, not lowered.
  const std::string quoted = "\"" + std::string(text) + "\"";
  const std::string lower = lowered(text);
  std::vector<std::string> parts;
  std::size_t begin = 0;
  // "ctrl++" splits into "ctrl", "" and "", so a trailing "+" or a doubled one fails as an empty
  // part below; empty text gives one empty part.
  for (;;) {
    const auto plus = lower.find('+', begin);
    parts.push_back(lower.substr(begin, plus == std::string::npos ? std::string::npos : plus - begin));
    if (plus == std::string::npos) break;
    begin = plus + 1;
  }
  if (std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); }))
    return bad_request("The key combination " + quoted + " has an empty part");
  const std::string& key = parts.back();
  if (std::find(std::begin(kModifiers), std::end(kModifiers), key) != std::end(kModifiers))
    return bad_request("The key combination " + quoted + " ends in a modifier instead of a key");
  if (!named_keys().count(key) && !is_single_character(key))
    return bad_request("The key combination " + quoted + " names no key: \"" + key + "\"");
  // The output follows kModifiers, not input order: "Shift+Ctrl+S" becomes "ctrl+shift+s".
  bool held[3] = {false, false, false};
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto m = std::find(std::begin(kModifiers), std::end(kModifiers), parts[i]);
    if (m == std::end(kModifiers))
      return bad_request("The key combination " + quoted + " uses \"" + parts[i] +
                         "\": only ctrl, shift and alt can be held");
    auto& seen = held[m - std::begin(kModifiers)];
    if (seen) return bad_request("The key combination " + quoted + " names " + parts[i] + " twice");
    seen = true;
  }
  std::string out;
  for (int i = 0; i < 3; ++i)
    if (held[i]) out += std::string(kModifiers[i]) + "+";
  return out + key;
}

Result<HotkeyMap> checked_hotkey_map(const nlohmann::json& config) {
  if (!config.is_object()) return bad_request("config must be an object from action to key combination");
  // Starting from the defaults keeps actions the config omits; an override only replaces the
  // combination of an entry already in the map, so the map keeps the default order.
  HotkeyMap map = default_hotkeys();
  for (const auto& [name, value] : config.items()) {
    const auto action = from_text<HotkeyAction>(name);
    if (!action) return bad_request("Unknown hotkey action \"" + name + "\"");
    if (!value.is_string()) return bad_request("The key combination of " + name + " must be text");
    auto combination = normalized_combination(value.get<std::string>());
    if (!combination) return combination.error();
    for (auto& [a, c] : map)
      if (a == *action) c = *combination;
  }
  // Compared after normalization, so "Ctrl+S" and "s+ctrl" clash as equal.
  for (std::size_t i = 0; i < map.size(); ++i)
    for (std::size_t j = i + 1; j < map.size(); ++j)
      if (map[i].second == map[j].second)
        return bad_request(std::string(to_text(map[i].first)) + " and " + std::string(to_text(map[j].first)) +
                           " both use " + map[i].second);
  return map;
}

nlohmann::ordered_json to_json(const HotkeyMap& map) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [action, combination] : map) out[std::string(to_text(action))] = combination;
  return out;
}

// One bad entry in stored settings discards all of them, not just that entry.
HotkeyMap hotkey_map_from_json(const nlohmann::json& stored) {
  auto checked = checked_hotkey_map(stored);
  return checked ? *checked : default_hotkeys();
}

}  // namespace quorvel::editorial
