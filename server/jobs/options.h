#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "core/output_formats.h"
#include "core/result.h"
#include "jobs/pipeline.h"

namespace quorvel {

// Reads the form fields of a new job; options that are not acceptable are a 400.
Result<TranscriptionOptions> parse_job_form(const std::map<std::string, std::string>& form);

nlohmann::json options_to_json(const TranscriptionOptions& o);
TranscriptionOptions options_from_json(const nlohmann::json& j);

}  // namespace quorvel
