#pragma once

#include <filesystem>

#include "meetings/transcript_source.h"
#include "services/services.h"
#include "store/database.h"

namespace quorvel {

// What the meeting and minutes routes work with; copied into each handler.
struct MeetingContext {
  Database& db;
  std::filesystem::path minutes_dir;  // generated minutes, one folder per meeting
  meetings::TranscriptSource transcripts;
};

inline MeetingContext meeting_context(Services& s) {
  return {s.db, s.blobs.root() / "minutes", s.meeting_transcripts};
}

}  // namespace quorvel
