#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "jobs/engine.h"
#include "jobs/progress_hub.h"
#include "media/pcm_reader.h"
#include "store/blob_store.h"
#include "store/job_store.h"

namespace quorvel {

struct WorkerSettings {
  int workers = 1;
  int lease_seconds = 60;
  std::chrono::milliseconds idle_poll{1000};
  int max_attempts = JobStore::kMaxAttempts;  // runs a job gets when the server keeps stopping under it
  // Written when the process dies of a fatal signal, so that the next start can tell a
  // crash from a kill from outside. Empty: every stop counts as a crash.
  std::filesystem::path crash_marker;
};

// Makes a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) leave `marker` behind
// before the process dies of it as it would have.
void arm_crash_marker(const std::filesystem::path& marker);
// Lets the calling thread report a stack overflow too.
void give_thread_signal_stack();

// A job a worker is done with: stored complete or failed, or deleted. `audio` is the
// job's decoded 16 kHz audio while it is still there (a completed job's only).
struct JobEnd {
  std::string job_id;
  const PcmReader* audio = nullptr;
};
using JobEndHook = std::function<void(const JobEnd&)>;

// N worker threads, each with its own warm engine, that claim queued jobs from the
// store, run them and store the outcome. A maintenance thread renews the leases of
// running jobs and returns jobs with expired leases to the queue.
class WorkerPool {
 public:
  WorkerPool(JobStore& store, BlobStore& blobs, ProgressHub& hub, EngineFactory factory, WorkerSettings settings);
  ~WorkerPool();

  // Loads the engines (slow), recovers jobs a previous run left behind, starts the threads.
  void start();
  void stop();

  void wake();  // a job was queued
  // The job was deleted: a running worker stops at its next check and cleans up.
  void cancel(const std::string& job_id);
  // Called as each job ends, on the thread that ended it; replaces any earlier hook, and
  // returns once no call of that one is running. An empty hook calls nothing.
  void on_job_end(JobEndHook hook);

  std::string engine_name() const { return engine_name_; }
  bool supports_language(std::string_view code) const;

 private:
  void run_worker(int index);
  void run_maintenance();
  void process(int index, const JobRecord& job);
  bool is_cancelled(const std::string& job_id);
  void ended(const std::string& job_id, const std::filesystem::path& audio = {});

  JobStore& store_;
  BlobStore& blobs_;
  ProgressHub& hub_;
  EngineFactory factory_;
  WorkerSettings settings_;
  std::string owner_prefix_;
  std::string engine_name_;

  std::vector<std::unique_ptr<Engine>> engines_;
  std::vector<std::thread> threads_;
  std::thread maintenance_;
  std::atomic<bool> running_{false};

  std::mutex mutex_;
  std::condition_variable wake_;
  // Counts wake() calls, so that a job queued while a worker was looking for one (after its
  // claim found nothing, before it waits) is not left until the next idle poll.
  std::uint64_t wakes_ = 0;
  std::set<std::string> cancelled_;
  std::map<std::string, std::string> running_jobs_;  // job id -> owner

  std::mutex hook_mutex_;  // held while the hook runs
  JobEndHook on_end_;
};

}  // namespace quorvel
