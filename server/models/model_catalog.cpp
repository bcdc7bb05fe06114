#include "models/model_catalog.h"

#include <iostream>
#include <system_error>

namespace quorvel {

ModelCatalog::ModelCatalog(Database& db, BlobStore& blobs, std::string builtin_name, std::string mirror_url,
                           Fetcher fetcher)
    : store_(db),
      blobs_(blobs),
      builtin_(std::move(builtin_name)),
      mirror_(std::move(mirror_url)),
      fetcher_(std::move(fetcher)),
      whisper_{{"tiny", 75}, {"base", 142}, {"small", 466}, {"medium", 1500}, {"large-v3", 3100}} {
  while (!mirror_.empty() && mirror_.back() == '/') mirror_.pop_back();
  store_.fail_interrupted("The server stopped during the download");
}

ModelCatalog::~ModelCatalog() { join(); }

void ModelCatalog::join() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
}

bool ModelCatalog::knows(const std::string& name) const {
  if (name == builtin_) return true;
  for (const auto& w : whisper_)
    if (w.name == name) return true;
  return false;
}

std::string ModelCatalog::engine_for(const std::string&) const { return builtin_; }

nlohmann::json ModelCatalog::list() {
  auto out = nlohmann::json::array();
  out.push_back({{"name", builtin_},
                 {"downloaded", true},
                 {"builtin", true},
                 {"languages", {"en"}},
                 {"size_estimate", "built in (US English)"}});
  for (const auto& w : whisper_) {
    nlohmann::json m = {{"name", w.name},
                        {"downloaded", false},
                        {"size_mb", w.size_mb},
                        {"size_estimate", "~" + std::to_string(w.size_mb) + " MB"}};
    if (const auto d = store_.get(w.name)) {
      m["downloaded"] = d->state == ModelState::Downloaded;
      m["download_state"] = std::string(to_text(d->state));
      if (d->error) m["download_error"] = *d->error;
      m["download_updated_at"] = d->updated_at;
    }
    // Without a Whisper runtime in this build a fetched file cannot run jobs.
    m["usable"] = false;
    out.push_back(std::move(m));
  }
  return out;
}

Result<nlohmann::json> ModelCatalog::start_download(const std::string& name) {
  if (!knows(name)) return not_found("Unknown model: " + name);
  const auto answer = [&name](ModelState state) {
    return nlohmann::json{{"name", name}, {"status", std::string(to_text(state))}};
  };
  if (name == builtin_) return answer(ModelState::Downloaded);
  if (!store_.begin_download(name)) {
    const auto d = store_.get(name);
    return answer(d ? d->state : ModelState::Downloading);
  }
  std::lock_guard lock(mutex_);
  threads_.emplace_back([this, name] { fetch(name); });
  return answer(ModelState::Downloading);
}

void ModelCatalog::fetch(const std::string& name) {
  const auto final_path = blobs_.models() / ("ggml-" + name + ".bin");
  const auto part = blobs_.models() / ("ggml-" + name + ".bin.part");
  try {
    if (mirror_.empty()) throw std::runtime_error("No model mirror is configured (--model-mirror)");
    fetcher_(mirror_ + "/ggml-" + name + ".bin", part);
    std::filesystem::rename(part, final_path);
    store_.finish_download(name, ModelState::Downloaded);
    std::cerr << "model " << name << ": downloaded\n";
  } catch (const std::exception& e) {
    std::error_code ec;
    std::filesystem::remove(part, ec);
    store_.finish_download(name, ModelState::Failed, e.what());
    std::cerr << "model " << name << ": download failed: " << e.what() << '\n';
  }
}

}  // namespace quorvel
