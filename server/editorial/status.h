#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::editorial {

enum class DocumentStatus { Ingesting, Review, Merging, Complete };
enum class SegmentStatus { Pending, Available, Claimed, InReview, Reviewed };

// The one mapping between the states and their texts on the wire and in the store.
std::string_view to_text(DocumentStatus s);
std::string_view to_text(SegmentStatus s);
std::optional<DocumentStatus> document_status_from(std::string_view text);
std::optional<SegmentStatus> segment_status_from(std::string_view text);

}  // namespace quorvel::editorial
