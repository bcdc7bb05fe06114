#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/transcript_line.h"

// Until api/editorial.cpp and api/archive.cpp include the wire forms they send themselves.
#include "api/editorial_json.h"
#include "api/marks_json.h"
#include "http/router.h"
#include "store/database.h"

namespace quorvel {

// The editorial routes over a database and the data folder the exports live in.
void add_editorial_routes(http::Router& router, Database& db, const std::filesystem::path& data_root);

// A document's transcript in the time of the whole recording: the merged one once there is
// one, else its segments' lines placed as a merge would place them. Nothing for an unknown
// document.
std::optional<std::vector<TranscriptLine>> editorial_document_transcript(Database& db, const std::string& document_id);

}  // namespace quorvel
