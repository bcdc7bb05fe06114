/*
 * Lays out the data folder on disk and moves, removes and sweeps job folders under it. The
 * constructor creates the uploads, models and jobs folders. adopt_upload makes a job's work and
 * outputs folders before it renames the upload into the job folder. sweep deletes every leftover
 * upload and every job folder whose name is not among the given ids.
 */
#include "store/blob_store.h"

#include <algorithm>
#include <system_error>

namespace quorvel {
namespace fs = std::filesystem;

BlobStore::BlobStore(fs::path root) : root_(std::move(root)) {
  fs::create_directories(uploads());
  fs::create_directories(models());
  fs::create_directories(root_ / "jobs");
}

void BlobStore::adopt_upload(const fs::path& temp, const std::string& id, const std::string& input_name) {
  fs::create_directories(job_work(id));
  fs::create_directories(job_outputs(id));
  // The throwing rename reports failure as an exception, so a failed move leaves the empty work
  // and outputs folders for remove_job or sweep to clear.
  fs::rename(temp, job_dir(id) / input_name);
}

void BlobStore::remove_job(const std::string& id) {
  std::error_code ec;
  fs::remove_all(job_dir(id), ec);
}

void BlobStore::remove_work(const std::string& id) {
  std::error_code ec;
  fs::remove_all(job_work(id), ec);
}

// Errors go into ec and are ignored, so one folder that cannot be removed does not stop the rest
// of the sweep.
void BlobStore::sweep(const std::vector<std::string>& known_ids) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(uploads(), ec)) fs::remove_all(entry.path(), ec);
  for (const auto& entry : fs::directory_iterator(root_ / "jobs", ec)) {
    const auto name = entry.path().filename().string();
    if (std::find(known_ids.begin(), known_ids.end(), name) == known_ids.end()) fs::remove_all(entry.path(), ec);
  }
}

}  // namespace quorvel
