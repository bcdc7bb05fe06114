/*
 * Turns a file staged under the data folder into a queued job. The model and language are resolved
 * first, and an error there returns before anything on disk is touched. Then the options are
 * rewritten with the resolved language, and the staged file is adopted into the job's folder under
 * a server-chosen name. The job record is created after that. Only once the record exists are the
 * workers woken.
 */
#include "services/job_queue.h"

#include <cctype>
#include <iostream>

#include "core/clock.h"
#include "jobs/options.h"
#include "jobs/worker_pool.h"

namespace quorvel {
namespace {

// The stored input keeps a harmless form of the original extension, so that
// decoders that look at it still can; the rest of the name is the server's own.
std::string input_name_for(const std::string& original) {
  std::string ext;
  auto dot = original.rfind('.');
  // Only a suffix of up to eight characters after the last dot counts, and only its letters and
  // digits are kept, lowercased. For example, "Talk.MP3" becomes "input.mp3", while "x.tar-gz"
  // becomes "input.targz" and a name without a usable suffix becomes "input".
  if (dot != std::string::npos && original.size() - dot <= 9) {
    for (char c : original.substr(dot + 1))
      if (std::isalnum(static_cast<unsigned char>(c)))
        ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return ext.empty() ? "input" : "input." + ext;
}

}  // namespace

Result<JobRecord> queue_job(Services& s, const std::filesystem::path& staged, const std::string& original_name,
                            std::int64_t file_size, const TranscriptionOptions& asked) {
  const auto model = s.models.job_model(asked.model, asked.language.value_or(""));
  if (!model) return model.error();
  TranscriptionOptions options = asked;
  // An empty resolved language means the engine detects it, so it is stored as no language rather
  // than as "".
  options.language = model->language.empty() ? std::nullopt : std::optional<std::string>(model->language);
  NewJob job;
  job.id = new_id();
  job.original_filename = original_name;
  job.file_size = file_size;
  job.requested_model = options.model;
  job.model = model->model;
  job.options_json = options_to_json(options).dump();
  job.input_blob = input_name_for(job.original_filename);
  s.blobs.adopt_upload(staged, job.id, job.input_blob);
  JobRecord created;
  try {
    created = s.jobs.create(job);
  } catch (...) {
    s.blobs.remove_job(job.id);
    throw;
  }
  s.workers.wake();
  std::cerr << "job " << created.id << ": queued (" << created.file_size << " bytes)\n";
  return created;
}

}  // namespace quorvel
