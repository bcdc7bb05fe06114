#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "jobs/pipeline.h"
#include "services/services.h"

namespace quorvel {

// Queues a new job for a file that is already complete on disk under the data
// folder (`staged`, moved into the job's folder). Every way of submitting work
// goes through here, so uploads and watched files become the same kind of job, and
// each is refused alike (a 400, `staged` left where it is) when it asks for a model that
// cannot run or a language that model does not know: no job runs on another engine.
Result<JobRecord> queue_job(Services& services, const std::filesystem::path& staged, const std::string& original_name,
                    std::int64_t file_size, const TranscriptionOptions& options);

}  // namespace quorvel
