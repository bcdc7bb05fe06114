/*
 * Converts document and segment statuses to and from their stored texts by a linear search of two
 * local tables.
 */
#include "editorial/status.h"

#include <array>
#include <utility>

namespace quorvel::editorial {
namespace {

// The same pairs as EnumTexts in status.h; the functions below read these tables.
constexpr std::array<std::pair<DocumentStatus, std::string_view>, 4> kDocument = {{
    {DocumentStatus::Ingesting, "ingesting"},
    {DocumentStatus::Review, "review"},
    {DocumentStatus::Merging, "merging"},
    {DocumentStatus::Complete, "complete"},
}};

constexpr std::array<std::pair<SegmentStatus, std::string_view>, 5> kSegment = {{
    {SegmentStatus::Pending, "pending"},
    {SegmentStatus::Available, "available"},
    {SegmentStatus::Claimed, "claimed"},
    {SegmentStatus::InReview, "in_review"},
    {SegmentStatus::Reviewed, "reviewed"},
}};

template <class Table, class E>
std::string_view text_of(const Table& table, E value) {
  for (const auto& [v, t] : table)
    if (v == value) return t;
  // Empty for a value not in the table.
  return {};
}

template <class E, class Table>
std::optional<E> value_of(const Table& table, std::string_view text) {
  for (const auto& [v, t] : table)
    if (t == text) return v;
  // Texts match exactly, case included: "Review" gives nullopt.
  return std::nullopt;
}

}  // namespace

std::string_view to_text(DocumentStatus s) { return text_of(kDocument, s); }
std::string_view to_text(SegmentStatus s) { return text_of(kSegment, s); }
std::optional<DocumentStatus> document_status_from(std::string_view text) {
  return value_of<DocumentStatus>(kDocument, text);
}
std::optional<SegmentStatus> segment_status_from(std::string_view text) {
  return value_of<SegmentStatus>(kSegment, text);
}

}  // namespace quorvel::editorial
