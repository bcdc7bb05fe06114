#pragma once

#include <filesystem>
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

// The whole record as the client reads it: every key, always.
nlohmann::json watch_config_to_json(const WatchConfig& config);

// A stored configuration (checked when it was saved), with defaults for what it lacks
// and for any value that does not have its kind. Never fails: the watcher must run on
// whatever is stored.
WatchConfig watch_config_from_stored(const nlohmann::json& stored);

// What a configuration is checked against: the canonical folders its paths must lie in
// and the models this server knows.
struct WatchLimits {
  std::vector<std::filesystem::path> roots;
  std::function<bool(const std::string&)> known_model;
};

// Applies a client's update to `current` (keys it leaves out keep their value) and
// checks the result; a refusal is a 400 whose detail names the key.
Result<WatchConfig> apply_watch_update(const WatchConfig& current, const nlohmann::json& update,
                                       const WatchLimits& limits);

// The folder as the kernel would reach it, when it is an absolute path inside one of
// `roots` (canonical folders) after "..", symbolic links and "." are resolved; nothing
// otherwise. A dangling link on the way is refused: what it points to could appear later.
std::optional<std::filesystem::path> resolve_inside_roots(const std::string& folder,
                                                          const std::vector<std::filesystem::path>& roots);

// Names the watcher leaves alone: hidden files and the usual names of files still being written.
bool is_temporary_name(const std::string& name);
// Names of audio and video files the watcher takes.
bool is_media_name(const std::string& name);

}  // namespace quorvel
