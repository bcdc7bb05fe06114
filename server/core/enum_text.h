#pragma once
// The texts of every enum the server stores or sends, on the wire and in the database
// alike. Each enum names its texts once, in a table beside its declaration:
//
//   template <>
//   struct EnumTexts<JobStatus> {
//     static constexpr std::pair<JobStatus, std::string_view> table[] = {{JobStatus::Queued, "queued"}, ...};
//   };
//
// and to_text(value) and from_text<E>(text) below are the only way between an enum and
// its text. Code compares the enums, never their texts; only SQL, which sees the stored
// text, spells a value out.

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quorvel {

// Specialised beside each enum with its table; an enum without one has no text.
template <class E>
struct EnumTexts;

template <class E>
concept TextEnum = std::is_enum_v<E> && requires {
  EnumTexts<E>::table;
};

template <TextEnum E>
constexpr std::string_view to_text(E value) {
  for (const auto& [e, text] : EnumTexts<E>::table)
    if (e == value) return text;
  return {};
}

// Nothing for a text the table does not hold.
template <TextEnum E>
constexpr std::optional<E> from_text(std::string_view text) {
  for (const auto& [e, t] : EnumTexts<E>::table)
    if (t == text) return e;
  return std::nullopt;
}

}  // namespace quorvel
