/*
 * The states a job moves through, each tied by the EnumTexts table to the lower-case text it is
 * read and written as.
 */
#pragma once

#include "core/enum_text.h"

namespace quorvel {

enum class JobStatus { Queued, Processing, Complete, Failed };

template <>
struct EnumTexts<JobStatus> {
  static constexpr std::pair<JobStatus, std::string_view> table[] = {
      {JobStatus::Queued, "queued"},
      {JobStatus::Processing, "processing"},
      {JobStatus::Complete, "complete"},
      {JobStatus::Failed, "failed"},
  };
};

}  // namespace quorvel
