#pragma once
// One table per status enum gives its texts, for the wire and the database alike;
// these two look-ups are the only way between the enum and its text.

#include <optional>
#include <string_view>
#include <utility>

namespace quorvel {

template <class E, std::size_t N>
constexpr std::string_view enum_text(const std::pair<E, std::string_view> (&table)[N], E value) {
  for (const auto& [e, text] : table)
    if (e == value) return text;
  return {};
}

template <class E, std::size_t N>
constexpr std::optional<E> enum_from_text(const std::pair<E, std::string_view> (&table)[N], std::string_view text) {
  for (const auto& [e, t] : table)
    if (t == text) return e;
  return std::nullopt;
}

}  // namespace quorvel
