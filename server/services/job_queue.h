#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "jobs/pipeline.h"
#include "services/services.h"

namespace quorvel {

// Queues a new job for a file that is already complete on disk under the data
// folder (`staged`, moved into the job's folder). Every way of submitting work
// goes through here, so uploads and watched files become the same kind of job.
JobRecord queue_job(Services& services, const std::filesystem::path& staged, const std::string& original_name,
                    std::int64_t file_size, const TranscriptionOptions& options);

}  // namespace quorvel
