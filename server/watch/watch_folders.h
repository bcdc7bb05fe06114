#pragma once
// The watch configuration's folders, checked against the folders this server may use.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/watch_config.h"
#include "core/result.h"

namespace quorvel {

// What a configuration is checked against: the canonical folders its paths must lie in
// and the models this server knows.
struct WatchLimits {
  std::vector<std::filesystem::path> roots;
  ModelCheck model_problem;  // none: every model is taken
};

// Applies a client's update to `current` (keys it leaves out keep their value) and
// checks the result, its folders against `limits.roots` included; a refusal is a 400
// whose detail names the key.
Result<WatchConfig> apply_watch_update(const WatchConfig& current, const nlohmann::json& update,
                                       const WatchLimits& limits);

// The folder as the kernel would reach it, when it is an absolute path inside one of
// `roots` (canonical folders) after "..", symbolic links and "." are resolved; nothing
// otherwise. A dangling link on the way is refused: what it points to could appear later.
std::optional<std::filesystem::path> resolve_inside_roots(const std::string& folder,
                                                          const std::vector<std::filesystem::path>& roots);

}  // namespace quorvel
