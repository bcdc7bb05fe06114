#pragma once
// The value sets of index points and annotations, and the checks their fields pass.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quorvel::editorial {

enum class IndexPointCategory { Topic, Speaker, Bill, Motion, Vote, Annotation, Agenda, Custom };
enum class AnnotationType { Bookmark, Flag, Note, Correction, Question };

std::string_view to_text(IndexPointCategory c);
std::string_view to_text(AnnotationType t);
std::optional<IndexPointCategory> index_point_category_from(std::string_view text);
std::optional<AnnotationType> annotation_type_from(std::string_view text);

// The colour an annotation of this type is drawn in when none is given.
std::string_view default_color(AnnotationType t);
// "#" and six hexadecimal digits.
bool is_marker_color(std::string_view text);

// A media time in seconds: finite and not negative.
Result<double> checked_timestamp(double seconds);

}  // namespace quorvel::editorial
