#include "editorial/lifecycle.h"

namespace quorvel::editorial {
namespace {

bool holds(const std::optional<std::string>& who, const std::string& editor) { return who && *who == editor; }

std::string quoted(const std::optional<std::string>& who) { return "\"" + who.value_or("") + "\""; }

// Says why `editor` may not act: who has the segment, or what it is waiting for.
Error refusal(const SegmentHold& hold, const std::string& what) {
  switch (hold.status) {
    case SegmentStatus::Pending:
      return conflict(hold.failed ? "Cannot " + what + ": the segment's transcription failed"
                                  : "Cannot " + what + ": the segment is still being transcribed");
    case SegmentStatus::Available: return conflict("Cannot " + what + ": the segment is not claimed; claim it first");
    case SegmentStatus::Claimed:
      return conflict("Cannot " + what + ": the segment is claimed by " + quoted(hold.claimed_by));
    case SegmentStatus::InReview:
      return conflict("Cannot " + what + ": the segment is in review by " + quoted(hold.claimed_by));
    case SegmentStatus::Reviewed:
      return conflict("Cannot " + what + ": the segment was reviewed by " + quoted(hold.reviewed_by));
  }
  return conflict("Cannot " + what);
}

}  // namespace

Result<Decision> decide(SegmentAction action, const SegmentHold& hold, const std::string& editor) {
  if (editor.find_first_not_of(" \t\r\n") == std::string::npos)
    return bad_request("editor_name is required: set your name on the Editorial dashboard");
  Decision d;
  d.after = hold;
  const bool active = hold.status == SegmentStatus::Claimed || hold.status == SegmentStatus::InReview;
  const bool own = active && holds(hold.claimed_by, editor);

  switch (action) {
    case SegmentAction::Claim:
      if (hold.status == SegmentStatus::Available) {
        d.after.status = SegmentStatus::Claimed;
        d.after.claimed_by = editor;
        d.changes = true;
        return d;
      }
      if (own) return d;  // a repeated claim by the holder
      return refusal(hold, "claim");

    case SegmentAction::Release:
      if (!own) return refusal(hold, "release");
      d.after = SegmentHold{SegmentStatus::Available, std::nullopt, hold.reviewed_by, hold.failed};
      d.changes = true;
      return d;

    case SegmentAction::StartReview:
      // The editor page sends this on every open, also to look at finished work.
      if (hold.status == SegmentStatus::Reviewed) return d;
      if (!own) return refusal(hold, "start the review");
      if (hold.status == SegmentStatus::Claimed) {
        d.after.status = SegmentStatus::InReview;
        d.changes = true;
      }
      return d;

    case SegmentAction::SaveEdit:
      if (own || (hold.status == SegmentStatus::Reviewed && holds(hold.reviewed_by, editor))) {
        d.changes = true;
        d.stores_lines = true;
        return d;
      }
      return refusal(hold, "save");

    case SegmentAction::SubmitReview:
      if (own || (hold.status == SegmentStatus::Reviewed && holds(hold.reviewed_by, editor))) {
        d.after.status = SegmentStatus::Reviewed;
        d.after.reviewed_by = editor;
        d.changes = true;
        d.stores_lines = true;
        return d;
      }
      return refusal(hold, "submit the review");
  }
  return conflict("Unknown action");
}

}  // namespace quorvel::editorial
