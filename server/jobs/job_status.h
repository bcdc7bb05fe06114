#pragma once

#include <optional>
#include <string_view>

namespace quorvel {

enum class JobStatus { queued, processing, complete, failed };

// The one mapping between the statuses and their texts (wire and database alike).
constexpr std::string_view to_text(JobStatus s) {
  switch (s) {
    case JobStatus::queued: return "queued";
    case JobStatus::processing: return "processing";
    case JobStatus::complete: return "complete";
    case JobStatus::failed: return "failed";
  }
  return "failed";
}

constexpr std::optional<JobStatus> job_status_from_text(std::string_view text) {
  for (auto s : {JobStatus::queued, JobStatus::processing, JobStatus::complete, JobStatus::failed})
    if (to_text(s) == text) return s;
  return std::nullopt;
}

}  // namespace quorvel
