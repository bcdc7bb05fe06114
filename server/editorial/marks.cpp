/*
 * Looks up an annotation type's default colour in a fixed table and checks the marker colours and
 * media timestamps sent with index points and annotations.
 */
#include "editorial/marks.h"

#include <cctype>
#include <cmath>
#include <utility>

namespace quorvel::editorial {
namespace {

constexpr std::pair<AnnotationType, std::string_view> kColors[] = {{AnnotationType::Bookmark, "#3b82f6"},
                                                                   {AnnotationType::Flag, "#ef4444"},
                                                                   {AnnotationType::Note, "#22c55e"},
                                                                   {AnnotationType::Correction, "#f59e0b"},
                                                                   {AnnotationType::Question, "#a855f7"}};

}  // namespace

std::string_view default_color(AnnotationType t) {
  for (const auto& [type, color] : kColors)
    if (type == t) return color;
  // Empty only for a value outside the enumerators.
  return {};
}

bool is_marker_color(std::string_view text) {
  // Exactly seven characters; hex digits of either case pass, so "#ABCdef" is taken and "#abc" is
  // not.
  if (text.size() != 7 || text[0] != '#') return false;
  for (char ch : text.substr(1))
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
  return true;
}

Result<double> checked_timestamp(double seconds) {
  // NaN and infinities fail isfinite; 0 itself is allowed.
  if (!std::isfinite(seconds) || seconds < 0)
    return bad_request("video_timestamp must be a number of seconds, 0 or more");
  return seconds;
}

}  // namespace quorvel::editorial
