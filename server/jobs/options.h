#pragma once

#include <map>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "jobs/pipeline.h"

namespace quorvel {

// The output formats a job may ask for.
bool is_output_format(const std::string& format);

// Reads the form fields of a new job. Returns the options, or the reason they are
// not acceptable (shown to the user as `detail`).
std::variant<TranscriptionOptions, std::string> parse_job_form(const std::map<std::string, std::string>& form);

nlohmann::json options_to_json(const TranscriptionOptions& o);
TranscriptionOptions options_from_json(const nlohmann::json& j);

}  // namespace quorvel
