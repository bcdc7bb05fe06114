#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quorvel {

// The watch-folder configuration, read and written whole. Keys this server does not
// know are kept in `extra` exactly as a client sent them, so a newer client's
// settings survive a save by an older one.
struct WatchConfig {
  bool enabled = false;
  std::string infolder;
  std::string outfolder;
  int poll_interval = 5;  // seconds
  std::string default_model = "base";
  bool default_diarize = false;
  bool auto_delete_source = false;
  std::string output_name_template = "{original}";
  std::vector<std::string> default_output_formats{"json", "txt", "srt"};
  bool editorial_mode = false;
  double editorial_overlap_seconds = 2;
  std::string video_dir;
  bool preserve_video = false;
  nlohmann::json extra = nlohmann::json::object();
};

inline constexpr int kMinPollInterval = 1;
inline constexpr int kMaxPollInterval = 300;
inline constexpr double kMaxEditorialOverlap = 30;

// Whether the folder `inner` is `outer` or lies inside it, by their names alone ("." and ".."
// resolved, a trailing separator ignored); links are for a caller that can look at the disk.
bool folder_within(const std::string& inner, const std::string& outer);

// Refuses (400, naming the key) a folder the watcher writes to (outfolder, video_dir) that is
// the input folder or lies inside it: what is written there would be taken up again as a new
// recording. `within` compares two folders; by their names unless given.
using FolderWithin = std::function<bool(const std::string& inner, const std::string& outer)>;
Result<void> check_written_folders(const WatchConfig& config, const FolderWithin& within = folder_within);

// The whole record as the client reads it: every key, always.
nlohmann::json watch_config_to_json(const WatchConfig& config);

// A stored configuration (checked when it was saved), with defaults for what it lacks
// and for any value that does not have its kind. Never fails: the watcher must run on
// whatever is stored.
WatchConfig watch_config_from_stored(const nlohmann::json& stored);

// Why a model cannot run the watch folder's jobs; none when it can.
using ModelCheck = std::function<std::optional<std::string>(const std::string& model)>;

// A client's update applied to `current` (keys it leaves out keep their value), checked
// for every key's kind and range and, given `model_problem`, for a model that can run jobs;
// a refusal is a 400 whose detail names the key. The folders it names are checked where
// the file system can be looked at.
Result<WatchConfig> watch_config_from_update(const WatchConfig& current, const nlohmann::json& update,
                                             const ModelCheck& model_problem);

}  // namespace quorvel
