#include "jobs/worker_pool.h"

#include <fcntl.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "core/clock.h"
#include "core/json_depth.h"
#include "core/log_text.h"
#include "core/out_of_space.h"
#include "core/path_parameter.h"
#include "jobs/options.h"

namespace quorvel {
namespace {

// A completed job's files must be on disk before the database says so.
void sync_file(const std::filesystem::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

char crash_marker_path[4096];

void on_fatal_signal(int sig) {
  // Only async-signal-safe calls: the process is in an unknown state.
  const int fd = ::open(crash_marker_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    static const char text[] = "crashed\n";
    [[maybe_unused]] auto n = ::write(fd, text, sizeof text - 1);
    ::close(fd);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void arm_crash_marker(const std::filesystem::path& marker) {
  const std::string text = marker.string();
  if (text.empty() || text.size() >= sizeof crash_marker_path) return;
  std::copy(text.begin(), text.end(), crash_marker_path);
  crash_marker_path[text.size()] = '\0';
  give_thread_signal_stack();
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &action, nullptr);
}

void give_thread_signal_stack() {
  // Leaked on purpose: the thread may still be running its handler as it ends.
  constexpr std::size_t kSize = 64 * 1024;
  stack_t st{};
  st.ss_sp = new char[kSize];
  st.ss_size = kSize;
  ::sigaltstack(&st, nullptr);
}

WorkerPool::WorkerPool(JobStore& store, BlobStore& blobs, ProgressHub& hub, EngineFactory factory,
                       WorkerSettings settings)
    : store_(store),
      blobs_(blobs),
      hub_(hub),
      factory_(std::move(factory)),
      settings_(std::move(settings)),
      owner_prefix_(std::to_string(::getpid()) + "-" + new_id().substr(0, 8)) {
  if (settings_.workers < 1) settings_.workers = 1;
}

WorkerPool::~WorkerPool() { stop(); }

bool WorkerPool::supports_language(std::string_view code) const {
  // Engines are immutable in what they support; asking one while another thread
  // transcribes with it reads only fixed facts.
  return !engines_.empty() && engines_.front()->supports_language(code);
}

void WorkerPool::start() {
  for (int i = 0; i < settings_.workers; ++i) engines_.push_back(factory_());
  engine_name_ = engines_.front()->name();
  auto cause = JobStore::StopCause::Crashed;
  if (!settings_.crash_marker.empty()) {
    std::error_code ec;
    // No marker: the last run was killed from outside or lost its power, or stopped cleanly.
    if (!std::filesystem::exists(settings_.crash_marker, ec)) cause = JobStore::StopCause::Outside;
    std::filesystem::remove(settings_.crash_marker, ec);
    arm_crash_marker(settings_.crash_marker);
  }
  try {
    const int recovered = store_.recover(true, settings_.max_attempts, cause);
    if (recovered > 0) std::cerr << "recovered " << recovered << " interrupted job(s)\n";
  } catch (const std::exception& e) {
    // A full disk must not keep the server from starting: its clients free the space
    // through it. The interrupted jobs' leases have run out, so upkeep takes them back later.
    if (!out_of_space_error(e)) throw;
    std::cerr << "warning: interrupted jobs not taken back yet: " << e.what() << '\n';
  }
  running_ = true;
  for (int i = 0; i < settings_.workers; ++i) threads_.emplace_back([this, i] { run_worker(i); });
  maintenance_ = std::thread([this] { run_maintenance(); });
}

void WorkerPool::stop() {
  if (!running_.exchange(false)) return;
  {
    std::lock_guard lock(mutex_);
    // Running jobs stop at their next check; their leases lapse and the next start picks them up.
    for (const auto& [id, owner] : running_jobs_) cancelled_.insert(id);
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
  threads_.clear();
  if (maintenance_.joinable()) maintenance_.join();
}

void WorkerPool::wake() {
  {
    std::lock_guard lock(mutex_);
    ++wakes_;
  }
  wake_.notify_all();
}

void WorkerPool::cancel(const std::string& job_id) {
  {
    std::lock_guard lock(mutex_);
    if (running_jobs_.count(job_id)) {
      cancelled_.insert(job_id);
      return;  // its worker tells of its end
    }
  }
  ended(job_id);  // deleted before any worker took it, or after it ended
}

void WorkerPool::on_job_end(JobEndHook hook) {
  std::lock_guard lock(hook_mutex_);
  on_end_ = std::move(hook);
}

void WorkerPool::ended(const std::string& job_id, const std::filesystem::path& audio) {
  std::lock_guard lock(hook_mutex_);
  if (!on_end_) return;
  try {
    std::optional<PcmReader> pcm;
    std::error_code ec;
    if (!audio.empty() && std::filesystem::is_regular_file(audio, ec)) pcm = PcmReader::open(audio);
    on_end_({job_id, pcm ? &*pcm : nullptr});
  } catch (const std::exception& e) {
    std::cerr << "error: job " << job_id << ": after its end: " << log_text(e.what()) << '\n';
  }
}

bool WorkerPool::is_cancelled(const std::string& job_id) {
  std::lock_guard lock(mutex_);
  return cancelled_.count(job_id) > 0 || !running_;
}

void WorkerPool::run_worker(int index) {
  if (!settings_.crash_marker.empty()) give_thread_signal_stack();
  const std::string owner = owner_prefix_ + "/w" + std::to_string(index);
  while (running_) {
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(mutex_);
      seen = wakes_;
    }
    std::optional<JobRecord> job;
    try {
      job = store_.claim(owner, settings_.lease_seconds);
    } catch (const std::exception& e) {
      std::cerr << "error: claiming a job: " << e.what() << '\n';
    }
    if (!job) {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, settings_.idle_poll, [&] { return wakes_ != seen || !running_; });
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      running_jobs_[job->id] = owner;
    }
    try {
      process(index, *job);
    } catch (const std::exception& e) {
      std::cerr << "error: job " << job->id << ": " << log_text(e.what()) << '\n';
      blobs_.remove_work(job->id);
      try {
        if (store_.fail(job->id, owner, std::string("Internal error: ") + e.what()))
          hub_.finish(job->id, -1, std::string("Internal error: ") + e.what());
      } catch (...) {
      }
      ended(job->id);
    }
    std::lock_guard lock(mutex_);
    running_jobs_.erase(job->id);
    cancelled_.erase(job->id);
  }
}

void WorkerPool::process(int index, const JobRecord& job) {
  const std::string owner = owner_prefix_ + "/w" + std::to_string(index);
  JobWork work;
  work.job_id = job.id;
  work.input = blobs_.job_dir(job.id) / job.input_blob;
  work.work_dir = blobs_.job_work(job.id);
  work.output_dir = blobs_.job_outputs(job.id);
  const auto stored_options = parse_json_bounded(job.options_json);
  if (stored_options.is_discarded()) throw std::runtime_error("the job's stored options cannot be read");
  work.options = options_from_json(stored_options);
  work.options.original_name = job.original_filename;
  work.options.job_id = job.id;
  work.options.created_at_iso = job.created_at;
  work.options.sequence = job.seq;
  std::filesystem::create_directories(work.work_dir);
  std::filesystem::create_directories(work.output_dir);

  std::cerr << "job " << job.id << ": processing (attempt " << job.attempts << ")\n";
  store_.mark_running(job.id, owner);
  // The store gets each value the progress sockets get, at the hub's pace, so a list
  // never shows a running job behind its socket.
  const ProgressHub::Recorder record = [&](double shown, const std::string& message) {
    store_.set_progress(job.id, owner, shown, message);
  };
  hub_.publish(job.id, 0, "Starting", record);
  ProgressFn progress = [&](double fraction, const std::string& message) {
    hub_.publish(job.id, fraction, message, record);
  };
  CancelledFn cancelled = [&] { return is_cancelled(job.id); };

  TranscriptionOutcome outcome = engines_[index]->run(work, progress, cancelled);

  if (is_cancelled(job.id)) {
    if (!store_.get(job.id)) {
      blobs_.remove_job(job.id);  // deleted while it ran
      std::cerr << "job " << job.id << ": cancelled\n";
      ended(job.id);
    }
    store_.release(job.id, owner);  // a shutdown leaves the job to the next start
    return;
  }
  if (!outcome.ok) {
    const std::string reason = outcome.error.empty() ? "Transcription failed" : outcome.error;
    // First the space, then the state: a job that failed on a full disk must be able to
    // store that it failed, or it would be taken up again to fill the disk again.
    blobs_.remove_work(job.id);
    if (store_.fail(job.id, owner, reason))
      hub_.finish(job.id, -1, reason);
    else if (!store_.get(job.id))
      blobs_.remove_job(job.id);
    std::cerr << "job " << job.id << ": failed: " << log_text(reason) << '\n';
    ended(job.id);
    return;
  }

  // Only files the engine wrote inside the output folder are registered for download.
  std::map<std::string, std::string> files;
  for (const auto& [format, name] : outcome.output_files) {
    const auto path = work.output_dir / name;
    if (is_unsafe_parameter(name) || !std::filesystem::is_regular_file(path)) continue;
    sync_file(path);
    files[format] = name;
  }
  nlohmann::json result = engines_[index]->result(outcome);
  result["output_files"] = files;
  if (!result.contains("engine") || !result["engine"].is_string() || result["engine"].get<std::string>().empty())
    result["engine"] = engines_[index]->name();
  result["requested_model"] = job.requested_model;
  result["has_video"] = outcome.has_video;
  if (work.options.language) result["language"] = *work.options.language;
  if (store_.complete(job.id, owner, result, files, result["engine"].get<std::string>())) {
    hub_.finish(job.id, 1.0, "Complete");
    std::cerr << "job " << job.id << ": complete\n";
    ended(job.id, outcome.decoded_audio);
  } else if (!store_.get(job.id)) {
    blobs_.remove_job(job.id);
    ended(job.id);
  }
}

void WorkerPool::run_maintenance() {
  const auto period = std::chrono::seconds(std::max(1, settings_.lease_seconds / 4));
  while (running_) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, period, [this] { return !running_; });
    }
    if (!running_) break;
    std::map<std::string, std::string> jobs;
    {
      std::lock_guard lock(mutex_);
      jobs = running_jobs_;
    }
    try {
      for (const auto& [id, owner] : jobs)
        if (!store_.renew(id, owner, settings_.lease_seconds)) cancel(id);
      store_.recover(false, settings_.max_attempts);
    } catch (const std::exception& e) {
      std::cerr << "error: lease upkeep: " << e.what() << '\n';
    }
  }
}

}  // namespace quorvel
