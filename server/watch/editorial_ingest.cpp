/*
 * Turns each subfolder of the watched input folder into a document and each complete file in it
 * into a segment, submitted as a transcription job. scan records every look in last_seen_, so a
 * file is taken only when a later look finds the same path, size and modification time. settle
 * runs every round: it reads back ended jobs and stores their transcripts, speaker names and
 * waveforms, then queues videos for conversion. The worker callback job_ended and the video thread
 * share awaited_, ended_, video_queue_ and stopping_ with the watcher's thread, always under
 * mutex_.
 */
#include "watch/editorial_ingest.h"

#include <iostream>
#include <set>
#include <system_error>

#include "config/watch_config.h"
#include "core/clock.h"
#include "core/log_text.h"
#include "media/web_video.h"
#include "services/job_queue.h"
#include "services/segment_waveform.h"
#include "watch/watch_folders.h"
#include "watch/watch_names.h"

namespace quorvel {
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// How often every awaiting segment is looked at, for a job that ended without a word
// (its lease ran out, or it was changed behind the server's back).
constexpr auto kSweepEvery = std::chrono::seconds(60);

// Returns the path, name, size and modification time in nanoseconds, or none when the entry is a
// link or not a plain file, or when any query fails; symlink_status keeps a link from being
// followed.
std::optional<SourceFile> look_at(const fs::path& path) {
  std::error_code ec;
  const auto st = fs::symlink_status(path, ec);
  if (ec || !fs::is_regular_file(st)) return std::nullopt;
  SourceFile f;
  f.path = path.string();
  f.name = path.filename().string();
  f.size = static_cast<std::int64_t>(fs::file_size(path, ec));
  if (ec) return std::nullopt;
  const auto t = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  f.mtime =
      static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
  return f;
}

bool same(const SourceFile& a, const SourceFile& b) {
  return a.path == b.path && a.size == b.size && a.mtime == b.mtime;
}

// Gives a lowercased alphanumeric extension with its dot, or an empty string; the dot must sit at
// most six characters from the end. For example, "clip.MP4" gives ".mp4", "a.m-p4" gives ".mp4"
// because other characters are dropped, and "a.verylong" or a name without a dot gives "".
std::string extension_of(const std::string& name) {
  std::string ext;
  const auto dot = name.rfind('.');
  if (dot != std::string::npos && name.size() - dot <= 6)
    for (char c : name.substr(dot + 1))
      if (std::isalnum(static_cast<unsigned char>(c)))
        ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext.empty() ? "" : "." + ext;
}

}  // namespace

// Nothing else can reach the queue before the thread starts, so it is filled without a lock; the
// end callback is registered last, once the object can receive it.
EditorialIngest::EditorialIngest(Services& services) : services_(services), store_(services.db) {
  // Videos a stopped server was still converting are converted again.
  for (const auto& s : store_.videos_in(VideoState::Transcoding)) video_queue_.push_back(s.id);
  video_thread_ = std::thread([this] { run_videos(); });
  services_.workers.on_job_end([this](const JobEnd& end) { job_ended(end); });
}

// The callback is cleared first so no worker calls into this object any more. stopping_ is set
// under the lock so the wait predicate cannot miss it, and the join may wait for a conversion to
// notice the stop.
EditorialIngest::~EditorialIngest() {
  services_.workers.on_job_end({});
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (video_thread_.joinable()) video_thread_.join();
}

void EditorialIngest::scan(const fs::path& infolder, const WatchConfig& config) {
  std::map<std::string, SourceFile> seen;
  std::error_code ec;
  // Only real subfolders are documents: links and plain files at this level are skipped, and a
  // document that throws is logged without stopping the others.
  for (const auto& entry : fs::directory_iterator(infolder, ec)) {
    const std::string name = entry.path().filename().string();
    if (is_temporary_name(name)) continue;
    const auto st = fs::symlink_status(entry.path(), ec);
    if (ec || !fs::is_directory(st)) continue;
    try {
      scan_document(entry.path(), config, seen);
    } catch (const std::exception& e) {
      std::cerr << "editorial: " << log_text(name) << ": " << log_text(e.what()) << '\n';
    }
  }
  // Replacing the whole map drops paths not seen this time, so a file that vanishes and returns
  // must again stay unchanged over two looks.
  last_seen_ = std::move(seen);
}

void EditorialIngest::scan_document(const fs::path& folder, const WatchConfig& config,
                                    std::map<std::string, SourceFile>& seen) {
  const auto doc = store_.document_for_folder(folder.string(), folder.filename().string());
  // What the store holds of the folder, by file name, read once: states only, never lines.
  const auto states = store_.segment_files(doc.id);
  std::map<std::string, const SegmentFileState*> taken;
  for (const auto& s : states) taken.emplace(s.original_filename, &s);
  // Holds the names of plain files found in this round; after the loop it decides which failed
  // segments lost their file.
  std::set<std::string> present;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (is_temporary_name(name)) continue;
    auto file = look_at(entry.path());
    if (!file) continue;
    present.insert(name);
    // Recorded before the completeness check, so the next round compares against this look.
    seen[file->path] = *file;
    // Complete means unchanged since the previous look.
    const auto before = last_seen_.find(file->path);
    if (before == last_seen_.end() || !same(before->second, *file)) continue;

    const auto found = taken.find(name);
    const SegmentFileState* existing = found == taken.end() ? nullptr : found->second;
    if (file->size == 0) {
      // Nothing to transcribe, but a part of the document all the same: it fails and holds
      // the document out of review until the file is replaced or taken away.
      if (existing) continue;
      const auto s = store_.add_segment(doc.id, *file, std::nullopt, std::string(kEmptyFileReason));
      std::cerr << "editorial: " << log_text(doc.name + "/" + name) << ": segment " << s.segment_index + 1
                << " failed: " << kEmptyFileReason << '\n';
      continue;
    }
    // For example, a segment failed on a 10-byte file and the file is rewritten to 2000 bytes: the
    // sizes differ, so it is submitted again through retry_segment. A segment without error, or
    // one whose file is unchanged, is skipped.
    if (existing &&
        !(existing->error && (existing->source_size != file->size || existing->source_mtime != file->mtime)))
      continue;  // taken already; only a failed segment's file is taken again when replaced
    std::string refusal;
    const auto job = submit(*file, config, refusal);
    if (!job) {
      // Refused like an upload (a model that cannot run): a failed segment with the reason,
      // holding the document out of review as an empty file does.
      if (!existing && !refusal.empty()) {
        const auto s = store_.add_segment(doc.id, *file, std::nullopt, refusal);
        std::cerr << "editorial: " << log_text(doc.name + "/" + name) << ": segment " << s.segment_index + 1
                  << " failed: " << log_text(refusal) << '\n';
      }
      continue;
    }
    if (existing) {
      store_.retry_segment(existing->id, *file, *job);
      std::cerr << "editorial: " << log_text(doc.name + "/" + name) << ": replaced; transcribing again as job " << *job
                << '\n';
    } else {
      const auto s = store_.add_segment(doc.id, *file, *job);
      std::cerr << "editorial: " << log_text(doc.name + "/" + name) << ": segment " << s.segment_index + 1 << ", job "
                << *job << '\n';
    }
  }
  if (ec) return;  // an unreadable folder keeps what it had
  // A failed file that was taken away no longer holds the document back. Segments taken
  // in this round are present, so the names read before the round suffice.
  for (const auto& s : states)
    if (s.error && !present.count(s.original_filename) && store_.remove_failed_segment(s.id))
      std::cerr << "editorial: " << log_text(doc.name + "/" + s.original_filename)
                << ": removed; the failed segment is dropped\n";
}

// Copies the file into the uploads area under a fresh name and checks it is still the same file.
// It then queues a job with JSON output and the configured model and diarization, and adds the id
// to awaited_ under the lock before returning it.
std::optional<std::string> EditorialIngest::submit(const SourceFile& file, const WatchConfig& config,
                                                   std::string& refusal) {
  TranscriptionOptions options;
  options.model = config.default_model;
  options.diarize = config.default_diarize;
  options.output_formats = {"json"};
  const fs::path staged = services_.blobs.uploads() / ("editorial-" + new_id());
  std::error_code ec;
  fs::create_directories(staged.parent_path(), ec);
  fs::copy_file(file.path, staged, fs::copy_options::none, ec);
  const auto after = look_at(file.path);
  if (ec || !after || !same(*after, file)) {
    fs::remove(staged, ec);  // unreadable, or changed while being copied: look again next round
    return std::nullopt;
  }
  try {
    // A refusal from queue_job is handed back in refusal; an exception is only logged and leaves
    // refusal empty, so the caller tries again next round.
    auto queued = queue_job(services_, staged, file.name, file.size, options);
    if (!queued) {
      fs::remove(staged, ec);
      refusal = queued.error().detail;
      return std::nullopt;
    }
    const auto id = queued->id;
    std::lock_guard lock(mutex_);
    awaited_.insert(id);
    return id;
  } catch (const std::exception& e) {
    fs::remove(staged, ec);
    std::cerr << "editorial: " << log_text(file.name) << ": not submitted: " << log_text(e.what()) << '\n';
    return std::nullopt;
  }
}

// Runs on a worker's thread. The lock is not held while peaks are computed, so scan and settle are
// never blocked by the decode. Every ended job is recorded, but peaks only for an awaited job with
// audio; a job ending before submit adds its id gets none, and settle then decodes the files.
void EditorialIngest::job_ended(const JobEnd& end) {
  bool awaited = false;
  {
    std::lock_guard lock(mutex_);
    awaited = awaited_.count(end.job_id) > 0;
  }
  // The job's own decode gives the waveform; decoding the file again is the fallback.
  std::optional<std::vector<PeakPair>> peaks;
  if (awaited && end.audio) peaks = segment_peaks(*end.audio);
  std::lock_guard lock(mutex_);
  ended_[end.job_id] = std::move(peaks);
}

// ended_ is taken whole under the lock, so ends keep arriving while this round works. Without a
// sweep only jobs told of are checked. next_sweep_ starts at the clock's epoch, so the first call
// always sweeps, then once per kSweepEvery. awaited is rebuilt from the store and replaces
// awaited_, leaving only jobs of segments still waiting.
void EditorialIngest::settle(const WatchConfig& config) {
  std::map<std::string, std::optional<std::vector<PeakPair>>> ended;
  {
    std::lock_guard lock(mutex_);
    ended.swap(ended_);
  }
  const auto now = std::chrono::steady_clock::now();
  const bool sweep = now >= next_sweep_;
  if (sweep) next_sweep_ = now + kSweepEvery;
  // With no sweep due and no job told of, the store is not read at all.
  if (!sweep && ended.empty()) return;
  std::set<std::string> awaited;
  for (const auto& s : store_.awaiting_transcripts()) {
    awaited.insert(*s.job_id);
    const auto told = ended.find(*s.job_id);
    if (!sweep && told == ended.end()) continue;
    const auto job = services_.jobs.get(*s.job_id);
    const auto doc = store_.document_summary(s.document_id);
    const std::string where =
        "editorial: " + log_text((doc ? doc->name : s.document_id) + "/" + s.original_filename) + ": ";
    if (!job) {
      awaited.erase(*s.job_id);
      store_.fail_transcription(s.id, "The transcription job was deleted");
      std::cerr << where << "transcription job " << *s.job_id << " was deleted\n";
      continue;
    }
    if (job->status == JobStatus::Failed) {
      const std::string why = job->error.value_or("Transcription failed");
      awaited.erase(*s.job_id);
      store_.fail_transcription(s.id, why);
      std::cerr << where << "transcription failed: " << log_text(why) << '\n';
      continue;
    }
    // A queued or running job, or a complete one whose result cannot be read yet, stays awaited
    // and is checked again.
    if (job->status != JobStatus::Complete) continue;
    const auto result = services_.jobs.result(job->id);
    if (!result) continue;
    awaited.erase(*s.job_id);
    json lines = json::array();
    const json matches = result->value("speaker_matches", json::object());
    // For example, a line labelled S1 with matches {"S1": "Host"} is stored as Host; an empty or
    // non-string match keeps S1.
    for (auto line : result->value("segments", json::array())) {
      // A recognised voice takes its profile's name in place of the label.
      if (line.contains("speaker") && line["speaker"].is_string() && matches.is_object()) {
        const auto label = line["speaker"].get<std::string>();
        if (matches.contains(label) && matches[label].is_string() && !matches[label].get<std::string>().empty())
          line["speaker"] = matches[label];
      }
      lines.push_back(std::move(line));
    }
    const double duration = (*result)["duration"].is_number() ? (*result)["duration"].get<double>() : 0.0;
    std::pair<VideoState, std::optional<std::string>> video{VideoState::None, std::nullopt};
    // A failure while keeping the video still lets the transcript be stored, with no video.
    try {
      video = keep_video(s, *job, config);
    } catch (const std::exception& e) {
      std::cerr << where << "the video could not be kept: " << log_text(e.what()) << '\n';
    }
    // The waveform is kept and the video queued only when store_transcript returns true.
    if (store_.store_transcript(s.id, duration, lines, video.first, video.second)) {
      std::cerr << where << "transcribed (" << lines.size() << " lines)\n";
      const auto w = told != ended.end() && told->second
                         ? keep_segment_waveform(services_.db, s.id, *told->second)
                         : keep_segment_waveform(services_.db, services_.blobs, s.id,
                                                 segment_audio_files(s, services_.jobs, services_.blobs));
      // A waveform failure is only logged; the stored transcript stands.
      if (w)
        std::cerr << where << "waveform kept (" << *w << " pairs)\n";
      else
        std::cerr << where << "no waveform: " << log_text(w.error().detail) << '\n';
      // Only a video that does not play everywhere is queued; notifying under the lock wakes the
      // video thread.
      if (video.first == VideoState::Transcoding) {
        std::lock_guard lock(mutex_);
        video_queue_.push_back(s.id);
        wake_.notify_all();
      }
    }
  }
  std::lock_guard lock(mutex_);
  awaited_ = std::move(awaited);
}

// Returns no video when preservation is off or the job's input has no video stream. Otherwise it
// copies the input into video_dir, or into the data folder when video_dir is empty or outside
// every root. The result is Original when the video plays everywhere, else Transcoding for
// run_videos.
std::pair<VideoState, std::optional<std::string>> EditorialIngest::keep_video(const EditorialSegmentRecord& s,
                                                                              const JobRecord& job,
                                                                              const WatchConfig& config) {
  if (!config.preserve_video) return {VideoState::None, {}};
  const fs::path input = services_.blobs.job_dir(job.id) / job.input_blob;
  const auto info = probe_web_video(input);
  if (!info || !info->has_video) return {VideoState::None, {}};

  fs::path folder = services_.blobs.root() / "editorial" / "videos";
  const std::string& dir = config.video_dir;
  if (!dir.empty()) {
    // Checked again here: the roots may have changed since the configuration was saved.
    const auto inside = resolve_inside_roots(dir, services_.settings.watch_roots);
    if (!inside) {
      std::cerr << "editorial: video_dir \"" << log_text(dir)
                << "\" is not inside any --watch-root; keeping videos in the data folder\n";
    } else {
      folder = *inside;
    }
  }
  fs::create_directories(folder);
  // The server's own name: nothing from the file name or the URL becomes a path.
  const fs::path kept = folder / (s.id + extension_of(s.original_filename));
  // The name depends only on the segment id, so overwriting lets a segment transcribed again
  // replace its earlier copy.
  fs::copy_file(input, kept, fs::copy_options::overwrite_existing);
  return {info->plays_everywhere ? VideoState::Original : VideoState::Transcoding, kept.string()};
}

// Takes one segment id at a time and reads the segment again from the store, skipping it unless it
// is still Transcoding with a path. The conversion polls stopping_ through the callback, so a stop
// can cut it short.
void EditorialIngest::run_videos() {
  for (;;) {
    std::string id;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !video_queue_.empty(); });
      if (stopping_) return;
      id = video_queue_.front();
      video_queue_.pop_front();
    }
    const auto s = store_.segment(id);
    if (!s || s->video != VideoState::Transcoding || !s->video_path) continue;
    const fs::path source = *s->video_path;
    fs::path target = source;
    // For example, /v/abc.mov becomes /v/abc.webm, while /v/abc.webm would be unchanged and so
    // becomes /v/abc.web.webm.
    target.replace_extension(".webm");
    if (target == source) target.replace_filename(s->id + ".web.webm");
    const auto started = std::chrono::steady_clock::now();
    const auto converted = transcode_to_webm(source, target, [this] {
      std::lock_guard lock(mutex_);
      return stopping_;
    });
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;  // left in "transcoding": the next start does it again
    }
    // The segment is marked Failed with no path, and the unconverted copy stays on disk.
    if (!converted) {
      store_.set_video(id, VideoState::Failed, std::nullopt);
      std::cerr << "editorial: " << log_text(s->original_filename)
                << ": the video could not be converted for playback: " << log_text(converted.error().detail) << '\n';
      continue;
    }
    // The original copy is removed only once the store points at the WebM; a failed removal is
    // ignored.
    store_.set_video(id, VideoState::Ready, target.string());
    std::error_code ec;
    fs::remove(source, ec);
    std::cerr
        << "editorial: " << log_text(s->original_filename) << ": video converted to WebM in "
        << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()
        << " ms\n";
  }
}

}  // namespace quorvel
