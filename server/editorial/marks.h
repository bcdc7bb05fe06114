#pragma once
// The value sets of index points and annotations, and the checks their fields pass.

#include <optional>
#include <string>
#include <string_view>

#include "core/enum_text.h"
#include "core/result.h"

namespace quorvel::editorial {

enum class IndexPointCategory { Topic, Speaker, Bill, Motion, Vote, Annotation, Agenda, Custom };
enum class AnnotationType { Bookmark, Flag, Note, Correction, Question };

}  // namespace quorvel::editorial

namespace quorvel {

template <>
struct EnumTexts<editorial::IndexPointCategory> {
  static constexpr std::pair<editorial::IndexPointCategory, std::string_view> table[] = {
      {editorial::IndexPointCategory::Topic, "topic"},   {editorial::IndexPointCategory::Speaker, "speaker"},
      {editorial::IndexPointCategory::Bill, "bill"},     {editorial::IndexPointCategory::Motion, "motion"},
      {editorial::IndexPointCategory::Vote, "vote"},     {editorial::IndexPointCategory::Annotation, "annotation"},
      {editorial::IndexPointCategory::Agenda, "agenda"}, {editorial::IndexPointCategory::Custom, "custom"},
  };
};

template <>
struct EnumTexts<editorial::AnnotationType> {
  static constexpr std::pair<editorial::AnnotationType, std::string_view> table[] = {
      {editorial::AnnotationType::Bookmark, "bookmark"}, {editorial::AnnotationType::Flag, "flag"},
      {editorial::AnnotationType::Note, "note"},         {editorial::AnnotationType::Correction, "correction"},
      {editorial::AnnotationType::Question, "question"},
  };
};

}  // namespace quorvel

namespace quorvel::editorial {

// The colour an annotation of this type is drawn in when none is given.
std::string_view default_color(AnnotationType t);
// "#" and six hexadecimal digits.
bool is_marker_color(std::string_view text);

// A media time in seconds: finite and not negative.
Result<double> checked_timestamp(double seconds);

}  // namespace quorvel::editorial
