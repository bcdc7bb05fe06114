/*
 * Builds the wire object for a job record. Its status is written as text, and each optional string
 * (completion time, progress message, error) is written as its value or an explicit null, so
 * clients always see every key.
 */
#include "api/job_json.h"

namespace quorvel {
namespace {

nlohmann::json nullable(const std::optional<std::string>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json to_json(const JobRecord& j) {
  return {
      {"id", j.id},
      {"status", to_text(j.status)},
      {"original_filename", j.original_filename},
      {"file_size", j.file_size},
      {"model", j.model},
      {"requested_model", j.requested_model},
      {"created_at", j.created_at},
      {"updated_at", j.updated_at},
      {"completed_at", nullable(j.completed_at)},
      {"progress", j.progress},
      {"progress_message", nullable(j.progress_message)},
      {"error", nullable(j.error)},
  };
}

}  // namespace quorvel
