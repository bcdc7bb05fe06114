/*
 * Checks the folders of a watch configuration update against the server's allowed roots.
 * apply_watch_update first merges the update into the current configuration, then checks each
 * folder as written, then checks nesting using paths resolved as the kernel reaches them, and last
 * the extra demands of an enabled watch. resolve_inside_roots does that resolution, and is_within
 * compares the result with each root component by component, so a root never matches a sibling
 * whose name merely starts with the same text.
 */
#include "watch/watch_folders.h"

#include <system_error>

namespace quorvel {
namespace fs = std::filesystem;
namespace {

// Compares path components, not text: "/srv/media" admits "/srv/media/a" but not "/srv/mediax",
// whose third component differs. A root written as "/srv/media/" ends in an empty component, which
// is skipped.
bool is_within(const fs::path& p, const fs::path& root) {
  auto pi = p.begin();
  for (auto ri = root.begin(); ri != root.end(); ++ri, ++pi) {
    if (ri->empty()) continue;  // a trailing separator on the root
    if (pi == p.end() || *pi != *ri) return false;
  }
  return true;
}

std::string roots_text(const std::vector<fs::path>& roots) {
  std::string out;
  for (const auto& r : roots) out += (out.empty() ? "" : ", ") + r.string();
  return out;
}

Error no_roots() {
  return bad_request(
      "This server accepts no watch folders: start quorvel-server with --watch-root DIR (repeatable) to allow "
      "folders inside DIR");
}

// Nothing when the folder is acceptable (an empty folder is: it means "not set").
std::optional<Error> folder_problem(const char* key, const std::string& folder, const std::vector<fs::path>& roots) {
  if (folder.empty()) return std::nullopt;
  if (roots.empty()) return no_roots();
  if (!fs::path(folder).is_absolute())
    return bad_request(std::string(key) + " must be an absolute folder path on the server");
  if (!resolve_inside_roots(folder, roots))
    return bad_request(std::string(key) + " \"" + folder + "\" is outside the folders this server may use (" +
                       roots_text(roots) + ")");
  return std::nullopt;
}

}  // namespace

Result<WatchConfig> apply_watch_update(const WatchConfig& current, const nlohmann::json& update,
                                       const WatchLimits& limits) {
  auto parsed = watch_config_from_update(current, update, limits.model_problem);
  if (!parsed) return parsed;
  WatchConfig& c = *parsed;
  // The folders are checked in the order infolder, outfolder, video_dir, and the first refusal is
  // returned.
  for (const auto& [key, folder] :
       {std::pair{"infolder", &c.infolder}, std::pair{"outfolder", &c.outfolder}, std::pair{"video_dir", &c.video_dir}})
    if (auto why = folder_problem(key, *folder, limits.roots)) return *why;
  // Checked again as the kernel would reach them: a link inside a root may lead into the input folder.
  const auto resolved_within = [&limits](const std::string& inner, const std::string& outer) {
    // True only when both folders resolve inside the roots and the first lies within the second; a
    // folder that cannot be resolved never counts as nested.
    const auto a = resolve_inside_roots(inner, limits.roots), b = resolve_inside_roots(outer, limits.roots);
    return a && b && folder_within(a->string(), b->string());
  };
  if (auto written = check_written_folders(c, resolved_within); !written) return written.error();

  // Only an enabled watch needs both folders set and the input folder present on disk; a disabled
  // configuration may be saved half filled.
  if (c.enabled) {
    if (limits.roots.empty()) return no_roots();
    if (c.infolder.empty()) return bad_request("Choose the input folder (infolder) before enabling the watch folder");
    if (c.outfolder.empty())
      return bad_request("Choose the output folder (outfolder) before enabling the watch folder");
    std::error_code ec;
    // The error_code overload turns an unreadable folder into a refusal instead of an exception.
    if (!fs::is_directory(c.infolder, ec))
      return bad_request("infolder \"" + c.infolder + "\" is not an existing folder");
  }
  return parsed;
}

std::optional<fs::path> resolve_inside_roots(const std::string& folder, const std::vector<fs::path>& roots) {
  if (folder.empty() || roots.empty() || folder.find('\0') != std::string::npos) return std::nullopt;
  const fs::path p(folder);
  if (!p.is_absolute()) return std::nullopt;
  std::error_code ec;
  fs::path prefix;
  // Walks each existing prefix of the path and stops at the first component that does not exist
  // yet; a link met on the way whose target is missing is refused.
  for (const auto& part : p) {
    prefix /= part;
    const auto entry = fs::symlink_status(prefix, ec);
    if (ec || !fs::exists(entry)) break;  // the rest does not exist yet
    if (fs::is_symlink(entry) && !fs::exists(fs::status(prefix, ec))) return std::nullopt;
  }
  // weakly_canonical resolves links and ".." in the part that exists and normalizes the rest as
  // text.
  const fs::path resolved = fs::weakly_canonical(p, ec);
  if (ec) return std::nullopt;
  for (const auto& root : roots)
    if (is_within(resolved, root)) return resolved;
  return std::nullopt;
}

}  // namespace quorvel
