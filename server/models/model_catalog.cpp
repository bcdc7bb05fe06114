/*
 * Answers which recognition models exist, which are installed and which can run, and fetches
 * missing ones on background threads. Installed folders are sought first in the data folder's
 * models directory and then in the set-up folder, and list, job_model and runnable all build on
 * locate and whisper_names. start_download records a fetch in the ModelStore before it starts a
 * thread. fetch downloads into a partial folder, checks each file against the manifest, renames
 * the folder into place and records Downloaded or Failed. The fetcher's cancel callback reads
 * stopping_, and stop joins every thread, which the destructor also relies on.
 */
#include "models/model_catalog.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "asr/sphinx_recognizer.h"
#include "asr/whisper_languages.h"
#include "core/clock.h"
#include "core/log_text.h"
#include "models/model_manifest.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// One offered model: its name and the size in MB shown before it is downloaded.
struct Standard {
  const char* name;
  int size_mb;
};
// The names the UI offers, in its order, with the size of their converted files.
constexpr Standard kStandard[] = {{"tiny", 75}, {"base", 142}, {"small", 466}, {"medium", 1500}, {"large-v3", 3100}};
// Prefix of download folders, which the constructor deletes when it finds them. It starts with a
// dot, so no such folder passes is_model_name.
constexpr const char* kPartialPrefix = ".partial-";
// The manifest is fetched under this 64 KiB cap, because no size for it is known beforehand.
constexpr std::uint64_t kMaxManifestBytes = 64 * 1024;
// The failure reason recorded for fetches cut short by a shutdown, both at start-up and while
// stopping.
const char* const kStopped = "The server stopped during the download";

bool is_standard(const std::string& name) {
  return std::any_of(std::begin(kStandard), std::end(kStandard), [&](const Standard& s) { return name == s.name; });
}

// A folder name that can be a model's: what a path parameter and a file name both take.
bool is_model_name(const std::string& name) {
  // At most 64 characters, starting with a letter or digit, then only lower-case letters, digits,
  // '.', '-' and '_'. "large-v3" passes, while "Large" and "../x" fail, so root / name stays
  // inside its root.
  if (name.empty() || name.size() > 64 || !std::isalnum(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::islower(c) || std::isdigit(c) || c == '.' || c == '-' || c == '_';
  });
}

// Only regular files directly inside the folder count, and subfolders are not descended into. A
// folder that cannot be opened gives 0.
std::uint64_t folder_bytes(const fs::path& folder) {
  std::uint64_t total = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    std::error_code fe;
    if (e.is_regular_file(fe)) total += e.file_size(fe);
  }
  return total;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  // An empty list reads "none", so a refusal still ends in a word: "Installed models: none."
  return out.empty() ? "none" : out;
}

// A name or code as a refusal quotes it: only printable ASCII is echoed, so a detail is
// always text the JSON writer takes.
std::string quoted(const std::string& s) {
  const bool plain = std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
  return plain ? "\"" + s + "\"" : "(not plain text)";
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

ModelCatalog::ModelCatalog(Database& db, BlobStore& blobs, CatalogSettings settings, Fetcher fetcher)
    : store_(db), blobs_(blobs), settings_(std::move(settings)), fetcher_(std::move(fetcher)) {
  while (!settings_.mirror.empty() && settings_.mirror.back() == '/') settings_.mirror.pop_back();
  // A fetch the last run did not finish (a stop, a kill) is not running any more, and
  // what it left half fetched goes.
  store_.fail_interrupted(kStopped);
  // Sweeps the data models folder for leftover partial folders and entries ending in .part. Errors
  // are ignored, so a missing folder or an entry that cannot be removed does not stop start-up.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(blobs_.models(), ec)) {
    const auto name = e.path().filename().string();
    if (name.starts_with(kPartialPrefix) || name.ends_with(".part")) {
      std::error_code re;
      fs::remove_all(e.path(), re);
    }
  }
}

// Stopping here means no fetch thread outlives the catalog it calls into.
ModelCatalog::~ModelCatalog() { stop(); }

void ModelCatalog::join() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // The threads are moved out under the lock and joined outside it, so a start_download waiting
    // for the mutex is not held up by a long join.
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
}

void ModelCatalog::stop() {
  // Set before joining, so each running fetch's cancel callback sees it, and a failure from then
  // on is recorded as kStopped.
  stopping_ = true;
  join();
}

std::optional<fs::path> ModelCatalog::locate(const std::string& name) const {
  // Refusing bad names first keeps root / name inside the roots. The built-in engine has no
  // folder.
  if (!is_model_name(name) || name == settings_.builtin) return std::nullopt;
  // The data folder is searched first, so a model installed in both places is found there.
  for (const auto& root : {blobs_.models(), settings_.setup_models}) {
    if (root.empty()) continue;
    if (is_model_folder(root / name)) return root / name;
  }
  return std::nullopt;
}

std::vector<std::string> ModelCatalog::whisper_names() const {
  std::vector<std::string> names;
  for (const auto& s : kStandard) names.emplace_back(s.name);
  std::set<std::string> others;
  // Names beyond the standard ones go into a set, so they come out sorted and a name installed in
  // both roots appears once.
  for (const auto& root : {blobs_.models(), settings_.setup_models}) {
    if (root.empty()) continue;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root, ec)) {
      const auto name = e.path().filename().string();
      if (is_model_name(name) && !is_standard(name) && name != settings_.builtin && is_model_folder(e.path()))
        others.insert(name);
    }
  }
  names.insert(names.end(), others.begin(), others.end());
  return names;
}

std::vector<std::string> ModelCatalog::runnable() const {
  std::vector<std::string> names{settings_.builtin};
  // While Whisper models cannot run, the built-in engine is the only runnable model.
  if (!settings_.runtime_problem.empty()) return names;
  for (const auto& n : whisper_names())
    if (locate(n)) names.push_back(n);
  return names;
}

bool ModelCatalog::knows(const std::string& name) const {
  if (name == settings_.builtin || is_standard(name)) return true;
  return locate(name).has_value();
}

nlohmann::json ModelCatalog::list() {
  auto out = nlohmann::json::array();
  out.push_back({{"name", settings_.builtin},
                 {"downloaded", true},
                 {"builtin", true},
                 {"usable", true},
                 {"languages", {"en"}},
                 {"size_estimate", "built in (US English)"}});
  for (const auto& name : whisper_names()) {
    const auto folder = locate(name);
    int size_mb = 0;
    for (const auto& s : kStandard)
      if (name == s.name) size_mb = s.size_mb;
    // Rounds to the nearest MB by adding half a MB before dividing, so 1.6 MB gives 2 and 1.4 MB
    // gives 1.
    if (folder) size_mb = static_cast<int>((folder_bytes(*folder) + 512 * 1024) / (1024 * 1024));
    // A "~" marks a size taken from kStandard for a model not on disk, so "small" shows "~466 MB"
    // until it is downloaded.
    nlohmann::json m = {{"name", name},
                        {"downloaded", folder.has_value()},
                        {"usable", folder.has_value() && settings_.runtime_problem.empty()},
                        {"size_mb", size_mb},
                        {"size_estimate", (folder ? "" : "~") + std::to_string(size_mb) + " MB"}};
    if (!settings_.runtime_problem.empty()) m["reason"] = settings_.runtime_problem;
    // The stored state of a fetch; a "downloaded" whose folder was taken away says nothing.
    if (const auto d = store_.get(name); d && !(d->state == ModelState::Downloaded && !folder)) {
      m["download_state"] = std::string(to_text(d->state));
      if (d->error) m["download_error"] = *d->error;
      m["download_updated_at"] = d->updated_at;
    }
    out.push_back(std::move(m));
  }
  return out;
}

Result<ModelDirectory::JobModel> ModelCatalog::job_model(const std::string& model, const std::string& language) const {
  // Built lazily, so the folders are scanned only when a refusal is written.
  const auto installed = [this] { return " Installed models: " + joined(runnable()) + "."; };
  if (model == settings_.builtin) {
    if (!is_english_or_auto(language))
      return bad_request("Language " + quoted(language) + " is not available: the built-in engine " + settings_.builtin +
                         " recognises only US English (\"en\")");
    return JobModel{model, language};
  }
  if (!locate(model)) {
    // locate missed, so knows is true here only for a standard name: that case is "not installed",
    // and any other name is unknown.
    if (knows(model)) return bad_request("Model " + quoted(model) + " is not installed." + installed());
    return bad_request("Unknown model " + quoted(model) + "." + installed());
  }
  if (!settings_.runtime_problem.empty())
    return bad_request("Model " + quoted(model) + " cannot run: " + settings_.runtime_problem + "." + installed());
  if (language.empty() || language == "auto") return JobModel{model, ""};
  auto code = whisper_language_code(language);
  if (code.empty())
    return bad_request("Unknown language code " + quoted(language) +
                       ": give a language code Whisper knows, such as \"en\", \"de\" or \"fr\", or leave it "
                       "empty to detect the language");
  return JobModel{model, std::move(code)};
}

Result<nlohmann::json> ModelCatalog::start_download(const std::string& name) {
  if (!knows(name)) return not_found("Unknown model: " + name);
  const auto answer = [&name](ModelState state) {
    return nlohmann::json{{"name", name}, {"status", std::string(to_text(state))}};
  };
  // A model already present needs no fetch, so the built-in engine and an installed folder both
  // answer downloaded at once.
  if (name == settings_.builtin || locate(name)) return answer(ModelState::Downloaded);
  store_.clear_downloaded(name);  // its folder was taken away: it can be fetched again
  // When the store does not begin a fetch, no thread starts and the stored state is reported. If
  // no record exists, the answer falls back to downloading.
  if (!store_.begin_download(name)) {
    const auto d = store_.get(name);
    return answer(d ? d->state : ModelState::Downloading);
  }
  std::lock_guard lock(mutex_);
  // The name is captured by value because the caller's string may be gone before the thread runs.
  // join or stop joins the thread.
  threads_.emplace_back([this, name] { fetch(name); });
  return answer(ModelState::Downloading);
}

void ModelCatalog::fetch(const std::string& name) {
  // A new id is appended to each attempt's folder under models/.
  const auto partial = blobs_.models() / (kPartialPrefix + name + "-" + new_id());
  try {
    if (settings_.mirror.empty()) throw std::runtime_error("No model mirror is configured (--model-mirror)");
    fetch_files(name, partial);
    store_.finish_download(name, ModelState::Downloaded);
    std::cerr << "model " << name << ": downloaded\n";
  } catch (const std::exception& e) {
    std::error_code ec;
    fs::remove_all(partial, ec);
    // Once stopping, any failure is recorded as kStopped rather than as the fetcher's message.
    const std::string why = stopping() ? kStopped : e.what();
    store_.finish_download(name, ModelState::Failed, why);
    std::cerr << "model " << name << ": download failed: " << log_text(why) << '\n';
  }
}

void ModelCatalog::fetch_files(const std::string& name, const fs::path& partial) {
  const std::string base = settings_.mirror + "/" + name + "/";
  const auto cancelled = [this] { return stopping(); };
  const auto get = [&](const std::string& file, std::uint64_t max_bytes) {
    try {
      fetcher_(base + file, partial / file, max_bytes, cancelled);
    } catch (const std::exception& e) {
      // The prefix makes the stored reason name the file, as in "small/model.bin: …".
      throw std::runtime_error(name + "/" + file + ": " + e.what());
    }
  };
  // Throws on failure, and fetch then removes the folder and records Failed.
  fs::create_directories(partial);
  get(kManifestName, kMaxManifestBytes);
  auto manifest = parse_model_manifest(read_text(partial / kManifestName));
  if (!manifest) throw std::runtime_error(manifest.error().detail);

  const auto needed = manifest->total_size();
  std::error_code ec;
  // When free space cannot be read, ec is set and the check is skipped rather than failing the
  // fetch.
  const auto space = fs::space(partial, ec);
  if (!ec && space.available < needed)
    throw std::runtime_error("Not enough free disk space for " + name + ": it needs " +
                             std::to_string(needed / (1024 * 1024)) + " MB, " +
                             std::to_string(space.available / (1024 * 1024)) + " MB are free");
  for (const auto& file : manifest->files) {
    get(file.name, file.size);
    if (auto checked = check_model_file(partial / file.name, file); !checked)
      throw std::runtime_error(name + "/" + checked.error().detail);
  }
  const auto target = blobs_.models() / name;
  // start_download went ahead only because locate found no model here, so anything at the target
  // lacks model.bin or config.json.
  if (fs::exists(target, ec))
    throw std::runtime_error(target.string() + " is in the way: it exists but holds no model.bin and config.json");
  // One rename makes the whole model appear at once. If the rename throws, fetch removes the
  // partial folder.
  fs::rename(partial, target);
}

}  // namespace quorvel
