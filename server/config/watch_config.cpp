/*
 * Converts the watch-folder configuration between JSON and WatchConfig. The kBools and kTexts
 * tables drive reading, checking, writing and is_known_key alike. A client's update is laid over
 * the current record's JSON and then checked whole by parse_checked, which stops at the first bad
 * key. A stored record is read leniently instead: it gets defaults and clamping and is never
 * refused. Unknown keys travel through `extra` both ways. watch_config_to_json writes the typed
 * fields over `extra`, so a typed key always wins.
 */
#include "config/watch_config.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include "core/output_formats.h"

namespace quorvel {
namespace {

using json = nlohmann::json;

// The typed fields in one table, so reading, checking and writing cannot disagree on a key.
template <class T>
struct Field {
  const char* key;
  // A pointer to the WatchConfig member, applied with `.*` to read or write that field in any
  // record.
  T WatchConfig::*member;
};
constexpr Field<bool> kBools[] = {
    {"enabled", &WatchConfig::enabled},
    {"default_diarize", &WatchConfig::default_diarize},
    {"auto_delete_source", &WatchConfig::auto_delete_source},
    {"editorial_mode", &WatchConfig::editorial_mode},
    {"preserve_video", &WatchConfig::preserve_video},
};
constexpr Field<std::string> kTexts[] = {
    {"infolder", &WatchConfig::infolder},           {"outfolder", &WatchConfig::outfolder},
    {"default_model", &WatchConfig::default_model}, {"output_name_template", &WatchConfig::output_name_template},
    {"video_dir", &WatchConfig::video_dir},
};
// Keys with their own handling below; they must be listed here so they are not copied into
// `extra`.
constexpr const char* kOtherKeys[] = {"poll_interval", "editorial_overlap_seconds", "default_output_formats"};

bool is_known_key(const std::string& key) {
  for (const auto& f : kBools)
    if (key == f.key) return true;
  for (const auto& f : kTexts)
    if (key == f.key) return true;
  for (const char* k : kOtherKeys)
    if (key == k) return true;
  return false;
}

// 5.0 is whole, while 5.5, NaN and infinity are not.
bool is_whole(double v) { return std::isfinite(v) && std::floor(v) == v; }

// Reads and checks a whole record; every key must be present with its kind.
Result<WatchConfig> parse_checked(const json& j, const ModelCheck& model_problem) {
  // Starts from the defaults, but each typed field below is either overwritten from `j` or
  // refused.
  WatchConfig c;
  for (const auto& f : kBools) {
    const auto it = j.find(f.key);
    if (it == j.end() || !it->is_boolean()) return bad_request(std::string(f.key) + " must be true or false");
    c.*f.member = it->get<bool>();
  }
  for (const auto& f : kTexts) {
    const auto it = j.find(f.key);
    if (it == j.end() || !it->is_string()) return bad_request(std::string(f.key) + " must be text");
    c.*f.member = it->get<std::string>();
  }

  const auto poll = j.find("poll_interval");
  // 0.5 fails as not whole, 0 and 301 fail the range, and 300 passes.
  if (poll == j.end() || !poll->is_number() || !is_whole(poll->get<double>()) ||
      poll->get<double>() < kMinPollInterval || poll->get<double>() > kMaxPollInterval)
    return bad_request("poll_interval must be a whole number of seconds from 1 to 300");
  // The cast is exact because the value is whole and between 1 and 300.
  c.poll_interval = static_cast<int>(poll->get<double>());

  const auto overlap = j.find("editorial_overlap_seconds");
  // Unlike poll_interval, fractions are allowed here, for example 2.5.
  if (overlap == j.end() || !overlap->is_number() || !std::isfinite(overlap->get<double>()) ||
      overlap->get<double>() < 0 || overlap->get<double>() > kMaxEditorialOverlap)
    return bad_request("editorial_overlap_seconds must be a number of seconds from 0 to 30");
  c.editorial_overlap_seconds = overlap->get<double>();

  const auto formats = j.find("default_output_formats");
  if (formats == j.end() || !formats->is_array() || formats->empty())
    return bad_request("default_output_formats must be a non-empty list of output formats");
  // The defaults are cleared before collecting. Duplicates are dropped, keeping first order:
  // ["srt","json","srt"] becomes ["srt","json"].
  c.default_output_formats.clear();
  for (const auto& f : *formats) {
    if (!f.is_string() || !is_output_format(f.get<std::string>()))
      return bad_request("Unknown output format: " + (f.is_string() ? f.get<std::string>() : f.dump()));
    const auto name = f.get<std::string>();
    if (std::find(c.default_output_formats.begin(), c.default_output_formats.end(), name) ==
        c.default_output_formats.end())
      c.default_output_formats.push_back(name);
  }

  if (c.default_model.empty()) return bad_request("default_model must name a model");
  if (c.default_model.size() > 64) return bad_request("default_model is too long");
  // The model check runs only on a name that is non-empty and at most 64 bytes.
  if (model_problem)
    if (const auto problem = model_problem(c.default_model)) return bad_request("default_model: " + *problem);
  if (c.output_name_template.size() > 255) return bad_request("output_name_template is too long");

  // Compares the folders by their names alone.
  if (auto written = check_written_folders(c); !written) return written.error();

  // Only keys outside the tables reach `extra`, so a typed key is never stored twice.
  for (const auto& [key, value] : j.items())
    if (!is_known_key(key)) c.extra[key] = value;
  return c;
}

// The folder's name as compared: normal form, no trailing separator.
std::filesystem::path folder_name(const std::string& folder) {
  auto p = std::filesystem::path(folder).lexically_normal();
  // "/a/b/" normalises to a path with an empty filename; its parent "/a/b" is the name compared.
  // The root "/" is kept as it is.
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p;
}

}  // namespace

bool folder_within(const std::string& inner, const std::string& outer) {
  const auto in = folder_name(inner), out = folder_name(outer);
  auto i = in.begin();
  // Matches component by component, so outer's components must all begin inner: "/in/out" lies
  // within "/in", but "/input" does not, and equal folders count as within.
  for (auto o = out.begin(); o != out.end(); ++o, ++i)
    if (i == in.end() || *i != *o) return false;
  return true;
}

Result<void> check_written_folders(const WatchConfig& c, const FolderWithin& within) {
  // With no input folder there is nothing a written folder could fall inside.
  if (c.infolder.empty()) return {};
  for (const auto& [key, folder] : {std::pair{"outfolder", &c.outfolder}, std::pair{"video_dir", &c.video_dir}}) {
    // An empty written folder is skipped.
    if (folder->empty() || !within(*folder, c.infolder)) continue;
    return bad_request(std::string(key) + " \"" + *folder + "\" is the input folder (infolder) or inside it: what is "
                       "written there would be taken up again as a new recording");
  }
  return {};
}

json watch_config_to_json(const WatchConfig& c) {
  // `extra` is the base and the typed fields are written over it.
  json j = c.extra.is_object() ? c.extra : json::object();
  for (const auto& f : kBools) j[f.key] = c.*f.member;
  for (const auto& f : kTexts) j[f.key] = c.*f.member;
  j["poll_interval"] = c.poll_interval;
  j["editorial_overlap_seconds"] = c.editorial_overlap_seconds;
  j["default_output_formats"] = c.default_output_formats;
  return j;
}

WatchConfig watch_config_from_stored(const json& stored) {
  WatchConfig c;
  // A non-object gives every default.
  if (!stored.is_object()) return c;
  for (const auto& f : kBools)
    if (auto it = stored.find(f.key); it != stored.end() && it->is_boolean()) c.*f.member = it->get<bool>();
  for (const auto& f : kTexts)
    if (auto it = stored.find(f.key); it != stored.end() && it->is_string()) c.*f.member = it->get<std::string>();
  // Out-of-range values are clamped, not refused: 0 becomes 1 and 1000 becomes 300. The cast drops
  // a fraction, so 2.7 becomes 2.
  if (auto it = stored.find("poll_interval"); it != stored.end() && it->is_number() && std::isfinite(it->get<double>()))
    c.poll_interval =
        static_cast<int>(std::clamp(it->get<double>(), double(kMinPollInterval), double(kMaxPollInterval)));
  if (auto it = stored.find("editorial_overlap_seconds");
      it != stored.end() && it->is_number() && std::isfinite(it->get<double>()))
    c.editorial_overlap_seconds = std::clamp(it->get<double>(), 0.0, kMaxEditorialOverlap);
  if (auto it = stored.find("default_output_formats"); it != stored.end() && it->is_array()) {
    std::vector<std::string> formats;
    for (const auto& f : *it)
      if (f.is_string() && is_output_format(f.get<std::string>())) formats.push_back(f.get<std::string>());
    // A list that is empty, or holds no known format, keeps the default formats.
    if (!formats.empty()) c.default_output_formats = std::move(formats);
  }
  for (const auto& [key, value] : stored.items())
    if (!is_known_key(key)) c.extra[key] = value;
  return c;
}

Result<WatchConfig> watch_config_from_update(const WatchConfig& current, const json& update,
                                             const ModelCheck& model_problem) {
  if (!update.is_object()) return bad_request("The body must be the watch-folder configuration as a JSON object");
  json merged = watch_config_to_json(current);
  // Keys the update leaves out keep their current value. A key sent as null is passed on as null
  // and is refused by parse_checked.
  for (const auto& [key, value] : update.items()) merged[key] = value;
  return parse_checked(merged, model_problem);
}

}  // namespace quorvel
