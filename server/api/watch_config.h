#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvel {

// The configuration with every key at its default.
nlohmann::json default_watch_config();
// A stored configuration completed with defaults for any key it lacks; other keys are kept.
nlohmann::json complete_watch_config(const nlohmann::json& stored);

// The folder as the kernel would reach it, when it is an absolute path inside one of
// `roots` (canonical folders) after "..", symbolic links and "." are resolved; nothing
// otherwise. A dangling link on the way is refused: what it points to could appear later.
std::optional<std::filesystem::path> resolve_inside_roots(const std::string& folder,
                                                          const std::vector<std::filesystem::path>& roots);

// Applies a client's update (keys it leaves out keep their current value; keys the
// server does not know are kept as sent) and checks the result. Returns the new
// configuration, or the reason it is refused.
std::variant<nlohmann::json, std::string> apply_watch_update(const nlohmann::json& current,
                                                             const nlohmann::json& update,
                                                             const std::vector<std::filesystem::path>& roots);

// Names the watcher leaves alone: hidden files and the usual names of files still being written.
bool is_temporary_name(const std::string& name);
// Names of audio and video files the watcher takes.
bool is_media_name(const std::string& name);

}  // namespace quorvel
