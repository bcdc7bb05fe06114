#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "editorial/status.h"

namespace quorvel::editorial {

enum class SegmentAction { Claim, Release, StartReview, SaveEdit, SubmitReview };

// What a segment holds that the claim rules look at.
struct SegmentHold {
  SegmentStatus status = SegmentStatus::Pending;
  std::optional<std::string> claimed_by;
  std::optional<std::string> reviewed_by;
  bool failed = false;  // pending because its transcription failed
};

// The outcome of an allowed action: the hold after it, whether anything changes, and
// whether the sent lines are stored.
struct Decision {
  SegmentHold after;
  bool changes = false;
  bool stores_lines = false;
};

// Decides an editor's action on a segment. Names are compared exactly, blanks and case
// included; a refusal is 409 with a `detail` that says who holds the segment.
Result<Decision> decide(SegmentAction action, const SegmentHold& hold, const std::string& editor);

// Whether a segment's document still takes lines from the segment editor: not once it
// is being merged or merged, when its merged transcript (with any edits from an
// uploaded Word document) is the one its exports are written from. A refusal is 409.
Result<void> takes_lines(SegmentAction action, DocumentStatus document);

// An editor name as typed may hold blanks and any case, but no control characters
// (NUL, line breaks, escapes): those are refused with 400.
Result<void> check_editor_name(std::string_view name);

}  // namespace quorvel::editorial
