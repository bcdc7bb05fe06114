#pragma once
// The wire form of what the public archive shows of a published meeting.

#include <string>

#include <nlohmann/json.hpp>

#include "api/list_json.h"
#include "core/transcript_line.h"
#include "store/document_transcript.h"
#include "store/search_store.h"

namespace quorvel {

nlohmann::json to_json(const TranscriptLine& line);

// A playable part of the meeting's recording, with the address its video is served at.
nlohmann::json to_json(const DocumentPart& part, const std::string& meeting_id);

// A hit of the archive's search: fewer fields than the transcript search's hit, whose
// segment and category the archive does not show; its document is named by the linked
// meeting's title (the document's own name is its watch subfolder's), else by that name.
nlohmann::json archive_hit_json(const SearchHitRecord& hit);

}  // namespace quorvel
