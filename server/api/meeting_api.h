#pragma once

#include <filesystem>

#include "http/router.h"
#include "meetings/transcript_source.h"
#include "store/database.h"

namespace quorvel {

// What the meeting and minutes routes work with; copied into each handler.
struct MeetingContext {
  Database& db;
  std::filesystem::path minutes_dir;  // generated minutes, one folder per meeting
  meetings::TranscriptSource transcripts;
};

void add_meeting_routes(http::Router& router, const MeetingContext& ctx);
void add_minutes_routes(http::Router& router, const MeetingContext& ctx);

}  // namespace quorvel
