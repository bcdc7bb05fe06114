#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "jobs/job_status.h"
#include "store/database.h"

namespace quorvel {

struct JobRecord {
  std::string id;
  int seq = 0;
  JobStatus status = JobStatus::queued;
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

// Jobs, their queue leases and their registered output files.
class JobStore {
 public:
  // How often a job may be picked up again after its worker vanished.
  static constexpr int kMaxAttempts = 2;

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
  int recover(bool all_processing);

  std::optional<nlohmann::json> result(const std::string& id);
  // The format a job registered for `filename`, if it did.
  std::optional<std::string> file_format(const std::string& id, const std::string& filename);
  std::vector<std::string> ids();

 private:
  Database& db_;
};

}  // namespace quorvel
