#pragma once

#include <nlohmann/json.hpp>

#include "documents/transcript.h"

namespace quorvel {

nlohmann::json transcript_line_to_json(const TranscriptLine& line);
// Throws nlohmann::json::exception when a required key is missing or mistyped.
TranscriptLine transcript_line_from_json(const nlohmann::json& j);

// The wire shape of a job's result (snake_case keys); also the "json" output file.
nlohmann::json result_to_json(const JobResult& result);
JobResult result_from_json(const nlohmann::json& j);

}  // namespace quorvel
