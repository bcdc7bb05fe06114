/*
 * Keeps the list of speech models the server offers: one built-in engine that is always present,
 * and a fixed set of Whisper sizes that can be fetched from a mirror. Download progress lives in
 * the model_downloads table, which set_state() writes under the database lock and list() and
 * start_download() read back. start_download() records 'downloading' and starts a thread running
 * fetch(). That thread writes a .part file, renames it on success and records 'downloaded' or
 * 'failed'. The threads are kept in threads_ and joined by join() or the destructor.
 */
#include "api/model_catalog.h"

#include <iostream>
#include <system_error>

#include <SQLiteCpp/Statement.h>

#include "store/clock.h"

namespace quorvel {

ModelCatalog::ModelCatalog(Database& db, BlobStore& blobs, std::string builtin_name, std::string mirror_url,
                           Fetcher fetcher)
    : db_(db), blobs_(blobs), builtin_(std::move(builtin_name)), mirror_(std::move(mirror_url)),
      fetcher_(std::move(fetcher)),
      whisper_{{"tiny", 75}, {"base", 142}, {"small", 466}, {"medium", 1500}, {"large-v3", 3100}} {
  while (!mirror_.empty() && mirror_.back() == '/') mirror_.pop_back();
  // A fetch that a stop interrupted is not running any more.
  auto guard = db_.lock();
  db_.handle().exec(
      "UPDATE model_downloads SET state = 'failed', error = 'The server stopped during the download' "
      "WHERE state = 'downloading'");
}

// Joining here keeps running fetch() threads, which use this object, from outliving it.
ModelCatalog::~ModelCatalog() { join(); }

void ModelCatalog::join() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // The list is swapped out under the mutex and joined after the lock is released, so
    // start_download() can still take the mutex while fetches finish.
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

// Every name maps to the built-in engine, whatever was asked for.
std::string ModelCatalog::engine_for(const std::string&) const { return builtin_; }

nlohmann::json ModelCatalog::list() {
  auto out = nlohmann::json::array();
  out.push_back({{"name", builtin_},
                 {"downloaded", true},
                 {"builtin", true},
                 {"languages", {"en"}},
                 {"size_estimate", "built in (US English)"}});
  auto guard = db_.lock();
  for (const auto& w : whisper_) {
    nlohmann::json m = {{"name", w.name},
                        {"downloaded", false},
                        {"size_mb", w.size_mb},
                        {"size_estimate", "~" + std::to_string(w.size_mb) + " MB"}};
    SQLite::Statement q(db_.handle(), "SELECT state, error, updated_at FROM model_downloads WHERE name = :n");
    q.bind(":n", w.name);
    // A model with no row keeps downloaded false and gets no download_* keys.
    if (q.executeStep()) {
      const std::string state = q.getColumn(0).getString();
      m["downloaded"] = state == "downloaded";
      m["download_state"] = state;
      if (!q.getColumn(1).isNull()) m["download_error"] = q.getColumn(1).getString();
      m["download_updated_at"] = q.getColumn(2).getString();
    }
    // Without a Whisper runtime in this build a fetched file cannot run jobs.
    m["usable"] = false;
    out.push_back(std::move(m));
  }
  return out;
}

void ModelCatalog::set_state(const std::string& name, const std::string& state, const std::string& error) {
  auto guard = db_.lock();
  SQLite::Statement q(db_.handle(),
                      "INSERT INTO model_downloads (name, state, error, updated_at) VALUES (:n, :s, :e, :t) "
                      "ON CONFLICT (name) DO UPDATE SET state = :s, error = :e, updated_at = :t");
  q.bind(":n", name);
  q.bind(":s", state);
  // An empty error is stored as NULL, which list() then leaves out of download_error.
  if (error.empty()) q.bind(":e");
  else q.bind(":e", error);
  q.bind(":t", now_iso());
  q.exec();
}

nlohmann::json ModelCatalog::start_download(const std::string& name) {
  if (name == builtin_) return {{"name", name}, {"status", "downloaded"}};
  {
    auto guard = db_.lock();
    SQLite::Statement q(db_.handle(), "SELECT state FROM model_downloads WHERE name = :n");
    q.bind(":n", name);
    if (q.executeStep()) {
      const std::string state = q.getColumn(0).getString();
      // A fetch in progress or finished is not started again; a 'failed' row or no row falls
      // through and starts a new one.
      if (state == "downloading" || state == "downloaded") return {{"name", name}, {"status", state}};
    }
  }
  set_state(name, "downloading", "");
  std::lock_guard lock(mutex_);
  threads_.emplace_back([this, name] { fetch(name); });
  return {{"name", name}, {"status", "downloading"}};
}

void ModelCatalog::fetch(const std::string& name) {
  const auto final_path = blobs_.models() / ("ggml-" + name + ".bin");
  const auto part = blobs_.models() / ("ggml-" + name + ".bin.part");
  try {
    if (mirror_.empty()) throw std::runtime_error("No model mirror is configured (--model-mirror)");
    // The fetch writes to the .part path and is renamed only after it returns, so a partial
    // download does not land at final_path.
    fetcher_(mirror_ + "/ggml-" + name + ".bin", part);
    std::filesystem::rename(part, final_path);
    set_state(name, "downloaded", "");
    std::cerr << "model " << name << ": downloaded\n";
  } catch (const std::exception& e) {
    std::error_code ec;
    // Removal errors go into ec and are ignored, so the failed state is still recorded.
    std::filesystem::remove(part, ec);
    set_state(name, "failed", e.what());
    std::cerr << "model " << name << ": download failed: " << e.what() << '\n';
  }
}

}  // namespace quorvel
