#include "editorial/marks.h"

#include <cctype>
#include <cmath>
#include <utility>

#include "core/enum_text.h"

namespace quorvel::editorial {
namespace {

constexpr std::pair<IndexPointCategory, std::string_view> kCategories[] = {
    {IndexPointCategory::Topic, "topic"},   {IndexPointCategory::Speaker, "speaker"},
    {IndexPointCategory::Bill, "bill"},     {IndexPointCategory::Motion, "motion"},
    {IndexPointCategory::Vote, "vote"},     {IndexPointCategory::Annotation, "annotation"},
    {IndexPointCategory::Agenda, "agenda"}, {IndexPointCategory::Custom, "custom"}};

constexpr std::pair<AnnotationType, std::string_view> kTypes[] = {{AnnotationType::Bookmark, "bookmark"},
                                                                  {AnnotationType::Flag, "flag"},
                                                                  {AnnotationType::Note, "note"},
                                                                  {AnnotationType::Correction, "correction"},
                                                                  {AnnotationType::Question, "question"}};

constexpr std::pair<AnnotationType, std::string_view> kColors[] = {{AnnotationType::Bookmark, "#3b82f6"},
                                                                   {AnnotationType::Flag, "#ef4444"},
                                                                   {AnnotationType::Note, "#22c55e"},
                                                                   {AnnotationType::Correction, "#f59e0b"},
                                                                   {AnnotationType::Question, "#a855f7"}};

}  // namespace

std::string_view to_text(IndexPointCategory c) { return enum_text(kCategories, c); }
std::string_view to_text(AnnotationType t) { return enum_text(kTypes, t); }
std::optional<IndexPointCategory> index_point_category_from(std::string_view text) {
  return enum_from_text(kCategories, text);
}
std::optional<AnnotationType> annotation_type_from(std::string_view text) { return enum_from_text(kTypes, text); }

std::string_view default_color(AnnotationType t) { return enum_text(kColors, t); }

bool is_marker_color(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return false;
  for (char ch : text.substr(1))
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
  return true;
}

Result<double> checked_timestamp(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0)
    return bad_request("video_timestamp must be a number of seconds, 0 or more");
  return seconds;
}

}  // namespace quorvel::editorial
