/*
 * Decides whether an editor's action on a segment is allowed by the segment's hold and what the
 * hold becomes, and builds a 409 naming the holder when it is not. decide checks the editor name
 * with check_editor_name before it looks at the hold. takes_lines is a separate check on the
 * document's status before sent lines are kept.
 */
#include "editorial/lifecycle.h"

namespace quorvel::editorial {
namespace {

// False when nobody is named; names match byte for byte, so "Ann" and "Ann " differ.
bool holds(const std::optional<std::string>& who, const std::string& editor) { return who && *who == editor; }

// An absent name prints as empty quotes.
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
  // Reached only for a status value outside the enumerators.
  return conflict("Cannot " + what);
}

}  // namespace

Result<Decision> decide(SegmentAction action, const SegmentHold& hold, const std::string& editor) {
  // Empty or whitespace-only names are refused before the control-character check.
  if (editor.find_first_not_of(" \t\r\n") == std::string::npos)
    return bad_request("editor_name is required: set your name on the Editorial dashboard");
  if (auto named = check_editor_name(editor); !named) return named.error();
  Decision d;
  // Starts as a copy of the hold, so an allowed no-op returns the hold unchanged with changes
  // false.
  d.after = hold;
  // Only a claimed or in-review segment has a holder; a claimed_by left on a Reviewed segment
  // grants nothing here.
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
      // Any other case is refused: Claimed by "Ann" when "Bob" asks gives "Cannot claim: the
      // segment is claimed by "Ann"".
      return refusal(hold, "claim");

    case SegmentAction::Release:
      if (!own) return refusal(hold, "release");
      // Goes back to Available with no holder, from Claimed or InReview alike; the last reviewer
      // and the failed flag carry over.
      d.after = SegmentHold{SegmentStatus::Available, std::nullopt, hold.reviewed_by, hold.failed};
      d.changes = true;
      return d;

    case SegmentAction::StartReview:
      // The editor page sends this on every open, also to look at finished work.
      if (hold.status == SegmentStatus::Reviewed) return d;
      // Otherwise only the holder may start; a holder already InReview gets the hold back with
      // changes false.
      if (!own) return refusal(hold, "start the review");
      if (hold.status == SegmentStatus::Claimed) {
        d.after.status = SegmentStatus::InReview;
        d.changes = true;
      }
      return d;

    case SegmentAction::SaveEdit:
      // The holder, or the editor who last reviewed a Reviewed segment, may save; the status stays
      // as it is.
      if (own || (hold.status == SegmentStatus::Reviewed && holds(hold.reviewed_by, editor))) {
        d.changes = true;
        d.stores_lines = true;
        return d;
      }
      return refusal(hold, "save");

    case SegmentAction::SubmitReview:
      if (own || (hold.status == SegmentStatus::Reviewed && holds(hold.reviewed_by, editor))) {
        // claimed_by is left as it was, so a Reviewed segment still names its last holder.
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

Result<void> takes_lines(SegmentAction action, DocumentStatus document) {
  // Every action other than SubmitReview is worded as a save.
  const std::string what = action == SegmentAction::SubmitReview ? "submit the review" : "save";
  if (document == DocumentStatus::Merging) return conflict("Cannot " + what + ": the document is being merged");
  if (document == DocumentStatus::Complete)
    return conflict("Cannot " + what +
                    ": the document is merged, and its exports are written from the merged transcript; "
                    "correct it by uploading an edited Word document on the document's page");
  // Ingesting and Review documents take lines.
  return {};
}

Result<void> check_editor_name(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // C0 controls and DEL, and the C1 controls U+0080 to U+009F (UTF-8 C2 80 to C2 9F).
    const bool c1 = c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(name[i + 1]) <= 0x9F;
    // Other bytes from 0x80 up pass, so UTF-8 names are kept; a name ending in a line feed (0x0A)
    // fails. An empty name passes here, as decide refuses it earlier.
    if (c < 0x20 || c == 0x7F || c1)
      return bad_request("editor_name must not contain control characters; type your name on the Editorial dashboard");
  }
  return {};
}

}  // namespace quorvel::editorial
