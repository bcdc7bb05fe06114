/*
 * Polls the configured input folder on its own thread and turns each media file that stays the
 * same over two looks into a transcription job on a private copy. Each round reads the
 * configuration again and first delivers finished jobs, copying outputs under names that never
 * replace a file and, if asked, deleting the source. Then the editorial ingest settles, and only
 * after that, at most once per poll interval, the folder is scanned. last_seen_ holds the previous
 * look, and notes_ holds the last message per condition so a lasting problem prints once.
 */
#include "watch/folder_watcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <system_error>
#include <vector>

#include "core/clock.h"
#include "core/log_text.h"
#include "services/job_queue.h"
#include "watch/watch_folders.h"
#include "watch/watch_names.h"

namespace quorvel {
namespace fs = std::filesystem;

namespace {

std::int64_t stamp_of(fs::file_time_type t) {
  return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

// The file as it is now, if it is still a plain file (not a link, folder or device).
std::optional<WatchedFile> look_at(const fs::path& path) {
  std::error_code ec;
  const auto st = fs::symlink_status(path, ec);
  if (ec || !fs::is_regular_file(st)) return std::nullopt;
  WatchedFile f;
  f.path = path.string();
  f.size = static_cast<std::int64_t>(fs::file_size(path, ec));
  if (ec) return std::nullopt;
  const auto t = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  f.mtime = stamp_of(t);
  return f;
}

std::string file_name(const WatchedFile& f) { return fs::path(f.path).filename().string(); }

// errno is read when the exception is built, so callers must set it just before calling.
void throw_errno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

// Copies into a file that must not exist yet (O_EXCL also refuses a link put in its place).
bool copy_exclusive(const fs::path& source, const fs::path& target) {
  // Returns false only when the target already exists; every other failure throws, after removing
  // a partly written target. Data moves through a 64 KiB buffer: an interrupted read or write is
  // repeated, a short write resumes where it stopped, and fsync runs before closing.
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw_errno("cannot read " + source.string());
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    // errno is saved before close, which could change it.
    const int err = errno;
    ::close(in);
    if (err == EEXIST) return false;
    errno = err;
    throw_errno("cannot create " + target.string());
  }
  std::vector<char> buf(1 << 16);
  bool ok = true;
  int err = 0;
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      err = errno;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false;
        err = errno;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  if (ok && ::fsync(out) != 0) {
    ok = false;
    err = errno;
  }
  ::close(in);
  ::close(out);
  if (!ok) {
    std::error_code ec;
    fs::remove(target, ec);
    errno = err;
    throw_errno("cannot write " + target.string());
  }
  return true;
}

}  // namespace

// Tries name first, then the numbered names up to 9999, after which it throws. Each try relies on
// O_EXCL, so a file appearing between tries is never replaced; any copy error other than an
// existing name propagates.
std::string copy_without_overwrite(const fs::path& source, const fs::path& folder, const std::string& name) {
  const fs::path n(name);
  const std::string stem = n.stem().string(), ext = n.extension().string();
  for (int i = 1; i < 10000; ++i) {
    std::string candidate = name;
    if (i > 1) candidate = std::string(stem).append(" (").append(std::to_string(i)).append(")").append(ext);
    if (copy_exclusive(source, folder / candidate)) return candidate;
  }
  throw std::runtime_error("too many files named like " + name + " in " + folder.string());
}

FolderWatcher::FolderWatcher(Services& services, std::chrono::milliseconds tick)
    : services_(services), store_(services.db), tick_(tick), editorial_(services) {}

FolderWatcher::~FolderWatcher() { stop(); }

// exchange makes both start and stop idempotent: a second call does nothing.
void FolderWatcher::start() {
  if (running_.exchange(true)) return;
  thread_ = std::thread([this] { run(); });
}

void FolderWatcher::stop() {
  if (!running_.exchange(false)) return;
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// An exception ends only the current round; the wait returns early once stop clears running_.
void FolderWatcher::run() {
  while (running_) {
    try {
      round();
    } catch (const std::exception& e) {
      note("error", std::string("error: watch folder: ") + e.what());
    }
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, tick_, [this] { return !running_; });
  }
}

// A message that differs from the last one under its key is printed and remembered; clear_note
// forgets it, so the next occurrence prints again.
void FolderWatcher::note(const std::string& key, const std::string& message) {
  auto& last = notes_[key];
  if (last == message) return;
  last = message;
  std::cerr << log_text(message) << '\n';
}

void FolderWatcher::clear_note(const std::string& key) { notes_.erase(key); }

void FolderWatcher::round() {
  // Delivery and the editorial settle run before the enabled check, so jobs already submitted are
  // delivered and transcripts taken in even while watching is off.
  const WatchConfig config = watch_config_from_stored(store_.config());
  deliver_finished(config);
  editorial_.settle(config);
  // Reaching here means delivery and settle did not throw, so a later error prints again.
  clear_note("error");

  const auto& roots = services_.settings.watch_roots;
  if (!config.enabled) {
    // Clearing the previous look means every file needs two looks again after watching is
    // re-enabled.
    last_seen_.clear();
    clear_note("folder");
    return;
  }
  const auto interval = std::chrono::seconds(config.poll_interval);
  const auto now = std::chrono::steady_clock::now();
  // last_scan_ starts at the clock's epoch, so the first enabled round scans at once; with a 5 s
  // interval and the 250 ms tick, about every twentieth round scans.
  if (now - last_scan_ < interval) return;
  last_scan_ = now;

  const std::string& folder = config.infolder;
  // The roots may have changed since the configuration was saved: check again every time.
  const auto in = resolve_inside_roots(folder, roots);
  if (!in) {
    note("folder", "watch: not watching: the input folder \"" + folder + "\" is not inside any --watch-root");
    last_seen_.clear();
    return;
  }
  std::error_code ec;
  if (!fs::is_directory(*in, ec)) {
    note("folder", "watch: not watching: the input folder " + in->string() + " does not exist");
    last_seen_.clear();
    return;
  }
  // A new folder starts from an empty previous look, so no file there is taken on first sight.
  if (in->string() != scanned_folder_) {
    scanned_folder_ = in->string();
    last_seen_.clear();
    note("folder", "watch: watching " + scanned_folder_);
  }
  scan(*in, config);
  // The plain scan takes only media files at the top level; the editorial scan handles the
  // subfolders.
  if (config.editorial_mode) editorial_.scan(*in, config);
}

// A file is submitted when the previous look saw it with the same size and mtime and the store
// does not know it yet; empty and non-media files are never recorded. A stop in mid-scan returns
// before last_seen_ is replaced.
void FolderWatcher::scan(const fs::path& folder, const WatchConfig& config) {
  std::map<std::string, WatchedFile> seen;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!running_) return;
    const std::string name = entry.path().filename().string();
    if (is_temporary_name(name) || !is_media_name(name)) continue;
    auto file = look_at(entry.path());
    if (!file || file->size == 0) continue;
    seen[file->path] = *file;
    // Complete means unchanged since the previous look.
    auto before = last_seen_.find(file->path);
    if (before == last_seen_.end() || !(before->second == *file)) continue;
    if (store_.known(*file)) continue;
    submit(*file, config);
  }
  if (ec) note("folder", "watch: cannot read " + folder.string() + ": " + ec.message());
  last_seen_ = std::move(seen);
}

void FolderWatcher::submit(const WatchedFile& file, const WatchConfig& config) {
  TranscriptionOptions options;
  options.model = config.default_model;
  options.diarize = config.default_diarize;
  // These jobs carry the configured output formats and name template, because their outputs are
  // delivered as files.
  options.output_formats = config.default_output_formats;
  if (!config.output_name_template.empty()) options.output_name_template = config.output_name_template;

  // The job works on its own copy: the source stays where it is until the job is done.
  const fs::path staged = services_.blobs.uploads() / ("watch-" + new_id());
  std::error_code ec;
  try {
    // A copy failure is recorded as a refusal carrying the error text.
    copy_exclusive(file.path, staged);
  } catch (const std::exception& e) {
    fs::remove(staged, ec);
    store_.add_refusal(file, e.what());
    std::cerr << "watch: " << log_text(file_name(file)) << ": not submitted: " << log_text(e.what()) << '\n';
    return;
  }
  const auto after = look_at(file.path);
  if (!after || !(*after == file)) {
    fs::remove(staged, ec);  // it changed while being copied: not complete after all
    return;
  }
  JobRecord job;
  try {
    auto queued = queue_job(services_, staged, file_name(file), file.size, options);
    if (!queued) {
      // Refused like an upload (a model that is not installed): the file waits, unchanged,
      // with the reason, and no job runs it on another engine.
      fs::remove(staged, ec);
      store_.add_refusal(file, queued.error().detail);
      std::cerr << "watch: " << log_text(file_name(file)) << ": not submitted: " << log_text(queued.error().detail)
                << '\n';
      return;
    }
    job = std::move(*queued);
  } catch (...) {
    fs::remove(staged, ec);
    throw;
  }
  store_.add_submission(file, job.id);
  std::cerr << "watch: " << log_text(file_name(file)) << ": submitted as job " << job.id << '\n';
}

// Pending submissions become Dropped when their job is gone and Failed when it failed, and are
// delivered when complete; any other status waits for a later round. The source is kept in every
// case except delivery with auto-delete.
void FolderWatcher::deliver_finished(const WatchConfig& config) {
  for (const auto& sub : store_.pending()) {
    if (!running_) return;
    const auto job = services_.jobs.get(sub.job_id);
    if (!job) {
      store_.settle(sub.file, WatchFileState::Dropped, "the job was deleted");
      std::cerr << "watch: " << log_text(file_name(sub.file)) << ": job " << sub.job_id
                << " was deleted before it finished; the source is kept\n";
      continue;
    }
    if (job->status == JobStatus::Failed) {
      const std::string why = job->error.value_or("unknown reason");
      store_.settle(sub.file, WatchFileState::Failed, why);
      std::cerr << "watch: " << log_text(file_name(sub.file)) << ": job " << job->id << " failed: " << log_text(why)
                << "; the source is kept\n";
      continue;
    }
    if (job->status == JobStatus::Complete) deliver(sub, *job, config);
  }
}

// The note is keyed by job, so each waiting job is reported once until the output folder becomes
// usable.
void FolderWatcher::deliver(const WatchSubmission& sub, const JobRecord& job, const WatchConfig& config) {
  const std::string& folder = config.outfolder;
  const auto out = resolve_inside_roots(folder, services_.settings.watch_roots);
  if (!out) {
    note("out:" + job.id, "watch: " + file_name(sub.file) + ": job " + job.id +
                              " is complete but waits: the output folder \"" + folder +
                              "\" is not set or not inside any --watch-root");
    return;
  }
  clear_note("out:" + job.id);
  std::vector<std::string> copied;
  std::string problem;
  try {
    fs::create_directories(*out);
    const auto result = services_.jobs.result(job.id);
    // Every string entry of output_files is copied from the job's outputs; a missing or non-object
    // map copies nothing yet still counts as delivered.
    if (result && result->contains("output_files") && (*result)["output_files"].is_object()) {
      for (const auto& [format, name] : (*result)["output_files"].items()) {
        if (!name.is_string()) continue;
        copied.push_back(copy_without_overwrite(services_.blobs.job_outputs(job.id) / name.get<std::string>(), *out,
                                                name.get<std::string>()));
      }
    }
  } catch (const std::exception& e) {
    problem = e.what();
  }
  // Outputs copied before the failure stay in the output folder, while the submission is marked
  // Failed and the source kept.
  if (!problem.empty()) {
    store_.settle(sub.file, WatchFileState::Failed, "copying the outputs: " + problem);
    std::cerr << "watch: " << log_text(file_name(sub.file)) << ": job " << job.id
              << " completed, but copying its outputs to " << log_text(out->string())
              << " failed: " << log_text(problem) << "; the source is kept\n";
    return;
  }
  store_.settle(sub.file, WatchFileState::Delivered);
  std::string names;
  for (const auto& n : copied) names += (names.empty() ? "" : ", ") + n;
  std::cerr << "watch: " << log_text(file_name(sub.file)) << ": job " << job.id << " complete; wrote "
            << log_text(names) << " to " << log_text(out->string()) << '\n';
  if (config.auto_delete_source) remove_source(sub.file);
}

void FolderWatcher::remove_source(const WatchedFile& file) {
  // Only the very file that was transcribed, and only inside a root: a file
  // written under the same name since then is new data.
  const auto folder = resolve_inside_roots(fs::path(file.path).parent_path().string(), services_.settings.watch_roots);
  // For example, a source recorded at 1000 bytes and rewritten to 1200 is kept, and only the name
  // under the re-resolved folder is ever removed.
  const auto now = look_at(file.path);
  if (!folder || !now || !(*now == file)) {
    std::cerr << "watch: " << log_text(file_name(file))
              << ": source not deleted: it changed or moved since it was taken\n";
    return;
  }
  std::error_code ec;
  fs::remove(*folder / fs::path(file.path).filename(), ec);
  if (ec)
    std::cerr << "watch: " << log_text(file_name(file)) << ": could not delete the source: " << log_text(ec.message())
              << '\n';
  else
    std::cerr << "watch: " << log_text(file_name(file)) << ": source deleted\n";
}

}  // namespace quorvel
