/*
 * Classifies file names for the watcher by their text alone. Each name is lower-cased first, so
 * ".PART" and ".Mp3" match in the same way as their lower-case forms.
 */
#include "watch/watch_names.h"

#include <cctype>
#include <set>

namespace quorvel {
namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool is_temporary_name(const std::string& name) {
  const std::string n = lower(name);
  // An empty name counts as temporary, so the watcher never takes it.
  if (n.empty() || n[0] == '.' || n[0] == '~' || n.back() == '~') return true;
  for (const char* tail : {".part", ".tmp", ".crdownload"})
    if (ends_with(n, tail)) return true;
  return false;
}

bool is_media_name(const std::string& name) {
  static const std::set<std::string> extensions = {"wav",  "mp3", "m4a",  "aac", "flac", "ogg", "oga", "opus",
                                                   "wma",  "aif", "aiff", "amr", "mp4",  "m4v", "mov", "mkv",
                                                   "webm", "avi", "wmv",  "mpg", "mpeg", "ts",  "mts", "3gp"};
  const auto dot = name.rfind('.');
  // The extension is whatever follows the last dot. "talk.final.MP3" is taken, while ".mp3" (a
  // hidden name with nothing before the dot) and "notes." are not.
  return dot != std::string::npos && dot > 0 && extensions.count(lower(name.substr(dot + 1))) > 0;
}

}  // namespace quorvel
