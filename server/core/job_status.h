#pragma once

#include "core/enum_text.h"

namespace quorvel {

enum class JobStatus { queued, processing, complete, failed };

inline constexpr std::pair<JobStatus, std::string_view> kJobStatusTexts[] = {
    {JobStatus::queued, "queued"},
    {JobStatus::processing, "processing"},
    {JobStatus::complete, "complete"},
    {JobStatus::failed, "failed"},
};

constexpr std::string_view to_text(JobStatus s) { return enum_text(kJobStatusTexts, s); }
constexpr std::optional<JobStatus> job_status_from_text(std::string_view text) {
  return enum_from_text(kJobStatusTexts, text);
}

}  // namespace quorvel
