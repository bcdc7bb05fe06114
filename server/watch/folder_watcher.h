#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "config/watch_config.h"
#include "services/services.h"
#include "store/watch_store.h"
#include "watch/editorial_ingest.h"

namespace quorvel {

// Watches the configured input folder on a thread of its own. A file becomes a job
// once it has kept its size and modification time across two looks; when the job
// completes, its output files are copied into the output folder (never over an
// existing file) and, if asked, the source is removed. The configuration is read
// anew every round, so a saved change applies without a restart.
class FolderWatcher {
 public:
  explicit FolderWatcher(Services& services, std::chrono::milliseconds tick = std::chrono::milliseconds(250));
  ~FolderWatcher();

  void start();
  void stop();

 private:
  void run();
  void round();
  void deliver_finished(const WatchConfig& config);
  void deliver(const WatchSubmission& sub, const JobRecord& job, const WatchConfig& config);
  void scan(const std::filesystem::path& folder, const WatchConfig& config);
  void submit(const WatchedFile& file, const WatchConfig& config);
  void remove_source(const WatchedFile& file);
  // Prints a condition once, not every round while it lasts.
  void note(const std::string& key, const std::string& message);
  void clear_note(const std::string& key);

  Services& services_;
  WatchStore store_;
  std::chrono::milliseconds tick_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::mutex mutex_;
  std::condition_variable wake_;

  std::chrono::steady_clock::time_point last_scan_{};
  std::string scanned_folder_;
  std::map<std::string, WatchedFile> last_seen_;  // path -> what the previous look found
  std::map<std::string, std::string> notes_;
  EditorialIngest editorial_;
};

// Copies `source` into `folder` as `name`, or "name (2).ext", "name (3).ext", ... when
// that exists; never replaces a file. Returns the name used, or throws.
std::string copy_without_overwrite(const std::filesystem::path& source, const std::filesystem::path& folder,
                                   const std::string& name);

}  // namespace quorvel
