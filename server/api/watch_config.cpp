/*
 * Defines, completes and checks the watch-folder configuration, and holds the file-name tests the
 * watcher uses. apply_watch_update layers the client's keys over the completed current
 * configuration. It then checks, in turn, value types, the two durations, output formats, lengths,
 * folders and the conditions for enabling, and returns the first reason it finds. Folders must
 * resolve inside the server's roots through resolve_inside_roots, which first walks the existing
 * part of the path to refuse dangling links and then canonicalizes it.
 */
#include "api/watch_config.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <system_error>

#include "jobs/options.h"

namespace quorvel {
namespace fs = std::filesystem;
namespace {

using json = nlohmann::json;

// Folder keys are also text keys, and the text check runs first, so folder_problem can call
// get<std::string> on them without throwing.
const char* const kFolderKeys[] = {"infolder", "outfolder", "video_dir"};
const char* const kBoolKeys[] = {"enabled", "default_diarize", "auto_delete_source", "editorial_mode", "preserve_video"};
const char* const kTextKeys[] = {"infolder", "outfolder", "default_model", "output_name_template", "video_dir"};

std::string lower(std::string s) {
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Compares whole path components, so /data/inbox2 is not within /data/inbox, though a plain string
// prefix test would say it is; both paths are compared as given, so they need to be canonical.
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

std::string no_roots_detail() {
  return "This server accepts no watch folders: start quorvel-server with --watch-root DIR (repeatable) to allow "
         "folders inside DIR";
}

// The reason a folder is refused, or "" when it is acceptable.
std::string folder_problem(const std::string& key, const std::string& folder, const std::vector<fs::path>& roots) {
  // An empty folder means not set and is accepted here; enabling checks for the folders
  // separately.
  if (folder.empty()) return "";
  if (roots.empty()) return no_roots_detail();
  // The absolute-path test runs before resolving, so a relative path gets its own message.
  if (!fs::path(folder).is_absolute()) return key + " must be an absolute folder path on the server";
  if (!resolve_inside_roots(folder, roots))
    return key + " \"" + folder + "\" is outside the folders this server may use (" + roots_text(roots) + ")";
  return "";
}

}  // namespace

json default_watch_config() {
  return {
      {"enabled", false},
      {"infolder", ""},
      {"outfolder", ""},
      {"poll_interval", 5},
      {"default_model", "base"},
      {"default_diarize", false},
      {"auto_delete_source", false},
      {"output_name_template", "{original}"},
      {"default_output_formats", {"json", "txt", "srt"}},
      {"editorial_mode", false},
      {"editorial_overlap_seconds", 2},
      {"video_dir", ""},
      {"preserve_video", false},
  };
}

// A stored value that is not an object is ignored and the defaults are returned; unknown stored
// keys are kept.
json complete_watch_config(const json& stored) {
  json out = default_watch_config();
  if (stored.is_object())
    for (const auto& [key, value] : stored.items()) out[key] = value;
  return out;
}

std::optional<fs::path> resolve_inside_roots(const std::string& folder, const std::vector<fs::path>& roots) {
  // A path containing a NUL byte cannot be passed to the filesystem calls, so it is refused
  // outright.
  if (folder.empty() || roots.empty() || folder.find('\0') != std::string::npos) return std::nullopt;
  const fs::path p(folder);
  if (!p.is_absolute()) return std::nullopt;
  std::error_code ec;
  fs::path prefix;
  // Walks the path one component at a time and stops at the first part that does not exist. For
  // /w/in/link where link points to a missing target, symlink_status finds the link but status
  // does not, so the folder is refused.
  for (const auto& part : p) {
    prefix /= part;
    const auto entry = fs::symlink_status(prefix, ec);
    if (ec || !fs::exists(entry)) break;  // the rest does not exist yet
    if (fs::is_symlink(entry) && !fs::exists(fs::status(prefix, ec))) return std::nullopt;
  }
  // weakly_canonical resolves the existing part and appends the not-yet-existing rest lexically.
  const fs::path resolved = fs::weakly_canonical(p, ec);
  if (ec) return std::nullopt;
  for (const auto& root : roots)
    if (is_within(resolved, root)) return resolved;
  return std::nullopt;
}

std::variant<json, std::string> apply_watch_update(const json& current, const json& update,
                                                   const std::vector<fs::path>& roots) {
  if (!update.is_object()) return std::string("The body must be the watch-folder configuration as a JSON object");
  json c = complete_watch_config(current);
  // The merge is shallow: a list or object in the update replaces the current value whole.
  for (const auto& [key, value] : update.items()) c[key] = value;

  for (const char* key : kBoolKeys)
    if (!c[key].is_boolean()) return std::string(key) + " must be true or false";
  for (const char* key : kTextKeys)
    if (!c[key].is_string()) return std::string(key) + " must be text";

  const auto& poll = c["poll_interval"];
  // Zero is refused for poll_interval, while editorial_overlap_seconds below accepts it; NaN and
  // infinity fail both.
  if (!poll.is_number() || !std::isfinite(poll.get<double>()) || poll.get<double>() <= 0)
    return std::string("poll_interval must be a positive number of seconds");
  const auto& overlap = c["editorial_overlap_seconds"];
  if (!overlap.is_number() || !std::isfinite(overlap.get<double>()) || overlap.get<double>() < 0)
    return std::string("editorial_overlap_seconds must be a number of seconds, 0 or more");

  const auto& formats = c["default_output_formats"];
  if (!formats.is_array() || formats.empty())
    return std::string("default_output_formats must be a non-empty list of output formats");
  // Duplicates are dropped and the first order is kept: ["srt","json","srt"] becomes
  // ["srt","json"].
  json unique = json::array();
  for (const auto& f : formats) {
    if (!f.is_string() || !is_output_format(f.get<std::string>()))
      return "Unknown output format: " + (f.is_string() ? f.get<std::string>() : f.dump());
    if (std::find(unique.begin(), unique.end(), f) == unique.end()) unique.push_back(f);
  }
  c["default_output_formats"] = unique;

  const auto model = c["default_model"].get<std::string>();
  if (model.empty()) return std::string("default_model must name a model");
  if (model.size() > 64) return std::string("default_model is too long");
  if (c["output_name_template"].get<std::string>().size() > 255)
    return std::string("output_name_template is too long");

  // Folders are checked after the type checks, so every folder key is known to be text here.
  for (const char* key : kFolderKeys)
    if (auto why = folder_problem(key, c[key].get<std::string>(), roots); !why.empty()) return why;

  // Enabling needs roots, both folders and an infolder that already exists; the outfolder only has
  // to be named.
  if (c["enabled"].get<bool>()) {
    if (roots.empty()) return no_roots_detail();
    const auto in = c["infolder"].get<std::string>();
    if (in.empty()) return std::string("Choose the input folder (infolder) before enabling the watch folder");
    if (c["outfolder"].get<std::string>().empty())
      return std::string("Choose the output folder (outfolder) before enabling the watch folder");
    std::error_code ec;
    // With the error_code overload, an unreadable path counts as not a folder instead of throwing.
    if (!fs::is_directory(in, ec)) return "infolder \"" + in + "\" is not an existing folder";
  }
  return c;
}

bool is_temporary_name(const std::string& name) {
  // The test is case-insensitive: "Clip.PART" counts as temporary.
  const std::string n = lower(name);
  if (n.empty() || n[0] == '.' || n[0] == '~' || n.back() == '~') return true;
  for (const char* tail : {".part", ".tmp", ".crdownload"})
    if (ends_with(n, tail)) return true;
  return false;
}

bool is_media_name(const std::string& name) {
  static const std::set<std::string> extensions = {
      "wav", "mp3", "m4a", "aac", "flac", "ogg", "oga", "opus", "wma", "aif", "aiff", "amr",
      "mp4", "m4v", "mov", "mkv", "webm", "avi", "wmv", "mpg", "mpeg", "ts",  "mts", "3gp"};
  const auto dot = name.rfind('.');
  // dot > 0 means a name such as ".mp3" is not media; the extension is lowered, so "Talk.MP3" is
  // taken.
  return dot != std::string::npos && dot > 0 && extensions.count(lower(name.substr(dot + 1))) > 0;
}

}  // namespace quorvel
