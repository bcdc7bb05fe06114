#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/job_status.h"
#include "store/database.h"

namespace quorvel {

struct JobRecord {
  std::string id;
  int seq = 0;
  JobStatus status = JobStatus::Queued;
  std::string original_filename;
  std::int64_t file_size = 0;
  std::string requested_model;
  std::string model;
  std::string created_at, updated_at;
  std::optional<std::string> completed_at;
  int attempts = 0;
  std::optional<std::string> lease_owner;
  double progress = 0;
  std::optional<std::string> progress_message;
  std::optional<std::string> error;
  std::string options_json;
  std::string input_blob;  // file name of the upload inside the job's folder
};

struct NewJob {
  std::string id;
  std::string original_filename;
  std::int64_t file_size = 0;
  std::string requested_model;
  std::string model;
  std::string options_json;
  std::string input_blob;
};

// Interruptions are counted apart from claims: only a job whose worker had started on
// the recording is charged for a stop, and each stop's reason is kept.
inline constexpr const char* kJobInterruptionsMigrationSql = R"sql(
ALTER TABLE jobs ADD COLUMN running_at TEXT;
ALTER TABLE jobs ADD COLUMN interrupted INTEGER NOT NULL DEFAULT 0;
ALTER TABLE jobs ADD COLUMN interruptions TEXT NOT NULL DEFAULT '[]';
UPDATE jobs SET interrupted = CASE status WHEN 'processing' THEN MAX(attempts - 1, 0)
                                          WHEN 'queued' THEN attempts ELSE 0 END;
)sql";

// Jobs, their queue leases and their registered output files.
class JobStore {
 public:
  // How many runs a job gets when each ends with the server stopping under it: enough
  // for a few unrelated crashes, few enough that a recording that crashes the server
  // every time soon fails with a reason.
  static constexpr int kMaxAttempts = 3;

  explicit JobStore(Database& db) : db_(db) {}

  JobRecord create(const NewJob& job);
  std::optional<JobRecord> get(const std::string& id);
  std::vector<JobRecord> list();  // newest first
  // Removes the job and its file registrations; false if there was none.
  bool remove(const std::string& id);

  // Takes the oldest queued job for `owner`, or nothing. Atomic across workers.
  std::optional<JobRecord> claim(const std::string& owner, int lease_seconds);
  // False when the job is no longer this owner's (deleted or taken back).
  bool renew(const std::string& id, const std::string& owner, int lease_seconds);
  // The worker has started on the recording: from now on a stop counts against the job.
  void mark_running(const std::string& id, const std::string& owner);
  void set_progress(const std::string& id, const std::string& owner, double progress, const std::string& message);
  // Stores the result and registers the files in one transaction.
  bool complete(const std::string& id, const std::string& owner, const nlohmann::json& result,
                const std::map<std::string, std::string>& files, const std::string& engine);
  bool fail(const std::string& id, const std::string& owner, const std::string& error);
  // A clean shutdown hands a running job back to the queue without using up an attempt.
  bool release(const std::string& id, const std::string& owner);

  // Jobs whose lease ran out (or, with `all_processing`, every processing job, for
  // start-up) go back to the queue, or fail once they used up their attempts.
  // Returns how many rows changed.
  // A job fails once `max_attempts` runs were stopped by a crash (or a hung worker) while
  // running; each stop's reason is kept. A stop from outside (killed, power cut), which
  // says nothing of the recording, uses a third of an attempt: still bounded, should
  // such a stop follow the recording every time.
  enum class StopCause { Crashed, Outside };
  static constexpr int kOutsideStopsPerAttempt = 3;
  int recover(bool all_processing, int max_attempts = kMaxAttempts, StopCause cause = StopCause::Crashed);
  // The reasons of the stops a job went through, oldest first.
  std::vector<std::string> interruptions(const std::string& id);

  std::optional<nlohmann::json> result(const std::string& id);
  // The format a job registered for `filename`, if it did.
  std::optional<std::string> file_format(const std::string& id, const std::string& filename);
  std::vector<std::string> ids();

 private:
  Database& db_;
};

}  // namespace quorvel
