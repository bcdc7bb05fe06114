#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "config/watch_config.h"
#include "jobs/worker_pool.h"
#include "media/waveform.h"
#include "services/services.h"
#include "store/editorial_store.h"

namespace quorvel {

// The reason a 0-byte file in a document folder fails as a segment.
inline constexpr const char* kEmptyFileReason = "Empty file: there is nothing to transcribe";

// Editorial mode of the watch folder: each subfolder of the input folder is a document
// and each complete file in it a segment, transcribed as a job like any upload. Called
// from the folder watcher's thread; videos are made playable on a thread of its own.
// The workers say when a job ends, so a round looks at the job store only for those;
// every segment awaiting its transcript is looked at on the first round (jobs that
// ended while the server was down) and now and then after, for an end nobody told of.
class EditorialIngest {
 public:
  explicit EditorialIngest(Services& services);
  ~EditorialIngest();

  // Takes in the transcripts of ended segment jobs; runs every round, whatever the mode.
  void settle(const WatchConfig& config);
  // Looks at the subfolders of the input folder.
  void scan(const std::filesystem::path& infolder, const WatchConfig& config);

 private:
  void scan_document(const std::filesystem::path& folder, const WatchConfig& config,
                     std::map<std::string, SourceFile>& seen);
  // The job's id; none when the file cannot be read yet, or when it is refused (`refusal`
  // then says why).
  std::optional<std::string> submit(const SourceFile& file, const WatchConfig& config, std::string& refusal);
  // Keeps the video of a finished segment; returns its state and file.
  std::pair<VideoState, std::optional<std::string>> keep_video(const EditorialSegmentRecord& s, const JobRecord& job,
                                                               const WatchConfig& config);
  void run_videos();
  // On the worker's thread: notes the end, with the waveform of a segment's job made
  // from the audio the job decoded.
  void job_ended(const JobEnd& end);

  Services& services_;
  EditorialStore store_;
  std::map<std::string, SourceFile> last_seen_;  // path -> the previous look

  std::thread video_thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> video_queue_;  // segment ids
  bool stopping_ = false;
  std::set<std::string> awaited_;  // jobs of segments awaiting their transcripts
  std::map<std::string, std::optional<std::vector<PeakPair>>> ended_;  // job id -> its segment's peaks
  std::chrono::steady_clock::time_point next_sweep_{};  // the first round sweeps
};

}  // namespace quorvel
