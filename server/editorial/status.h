/*
 * Declares the states a document and a segment pass through and registers their texts with
 * EnumTexts.
 */
#pragma once

#include "core/enum_text.h"

namespace quorvel::editorial {

// takes_lines refuses saves once a document is Merging or Complete.
enum class DocumentStatus { Ingesting, Review, Merging, Complete };
// decide in lifecycle.cpp moves a segment from Available through Claimed and InReview to Reviewed,
// and Release returns it to Available.
enum class SegmentStatus { Pending, Available, Claimed, InReview, Reviewed };

}  // namespace quorvel::editorial

namespace quorvel {

template <>
struct EnumTexts<editorial::DocumentStatus> {
  static constexpr std::pair<editorial::DocumentStatus, std::string_view> table[] = {
      {editorial::DocumentStatus::Ingesting, "ingesting"},
      {editorial::DocumentStatus::Review, "review"},
      {editorial::DocumentStatus::Merging, "merging"},
      {editorial::DocumentStatus::Complete, "complete"},
  };
};

template <>
struct EnumTexts<editorial::SegmentStatus> {
  static constexpr std::pair<editorial::SegmentStatus, std::string_view> table[] = {
      {editorial::SegmentStatus::Pending, "pending"},   {editorial::SegmentStatus::Available, "available"},
      {editorial::SegmentStatus::Claimed, "claimed"},   {editorial::SegmentStatus::InReview, "in_review"},
      {editorial::SegmentStatus::Reviewed, "reviewed"},
  };
};

}  // namespace quorvel
