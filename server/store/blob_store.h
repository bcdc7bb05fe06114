#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorvel {

// The files of the data folder: uploads in progress, and one folder per job with
// its input, its work files and its outputs. Names inside are the server's own;
// nothing a client sends becomes part of a path.
class BlobStore {
 public:
  explicit BlobStore(std::filesystem::path root);

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path uploads() const { return root_ / "uploads"; }
  std::filesystem::path models() const { return root_ / "models"; }
  std::filesystem::path job_dir(const std::string& id) const { return root_ / "jobs" / id; }
  std::filesystem::path job_work(const std::string& id) const { return job_dir(id) / "work"; }
  std::filesystem::path job_outputs(const std::string& id) const { return job_dir(id) / "outputs"; }

  // Moves a finished upload into a new job folder as `input_name`.
  void adopt_upload(const std::filesystem::path& temp, const std::string& id, const std::string& input_name);
  void remove_job(const std::string& id);
  // The job's work files (its decoded audio): a failed job has no use for them.
  void remove_work(const std::string& id);
  // Removes left-over uploads and job folders that no stored job owns.
  void sweep(const std::vector<std::string>& known_ids);

 private:
  std::filesystem::path root_;
};

}  // namespace quorvel
