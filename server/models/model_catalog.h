#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "services/model_directory.h"
#include "store/blob_store.h"
#include "store/database.h"
#include "store/model_store.h"

namespace quorvel {

// Fetches `url` into `destination`, refusing a body over `max_bytes`; ends early when
// `cancelled` says so. Throws std::runtime_error with the reason.
using Fetcher = std::function<void(const std::string& url, const std::filesystem::path& destination,
                                   std::uint64_t max_bytes, const std::function<bool()>& cancelled)>;

struct CatalogSettings {
  std::string builtin;                 // the built-in engine's name: always installed, English only
  std::filesystem::path setup_models;  // the folder set-up installs models into; read, never written
  std::string mirror;                  // http:// base URL of downloads; empty: none
  std::string runtime_problem;         // why Whisper models cannot run; empty when they can
};

// The recognition models the server knows: the built-in engine, the standard Whisper
// names and any converted model folder found installed. A Whisper model is installed
// when its folder (`<name>/model.bin` …) is in the set-up's models folder or in the
// data folder's `models/`, where downloads from the mirror go.
//
// The mirror holds a folder per model: `<mirror>/<name>/manifest.json` lists the files
// with their sizes and sha256 sums (model_manifest.h), each at `<mirror>/<name>/<file>`.
// A download fetches them into a `.partial-` folder inside `models/`, checks each, and
// renames the folder into place, so a model is there whole or not at all.
class ModelCatalog final : public ModelDirectory {
 public:
  ModelCatalog(Database& db, BlobStore& blobs, CatalogSettings settings, Fetcher fetcher);
  ~ModelCatalog() override;

  nlohmann::json list() override;
  bool knows(const std::string& name) const override;
  Result<JobModel> job_model(const std::string& model, const std::string& language) const override;
  Result<nlohmann::json> start_download(const std::string& name) override;

  // The installed folder of a Whisper model; none for the built-in engine and for a
  // model that is not installed.
  std::optional<std::filesystem::path> locate(const std::string& name) const;

  // Waits for background fetches (tests).
  void join();
  // Cancels the fetches under way (their partial folders are removed) and waits for them.
  void stop();

 private:
  void fetch(const std::string& name);
  void fetch_files(const std::string& name, const std::filesystem::path& partial);
  std::vector<std::string> whisper_names() const;  // the standard ones, then others installed
  std::vector<std::string> runnable() const;       // what a job may ask for, as a refusal names it
  bool stopping() const { return stopping_; }

  ModelStore store_;
  BlobStore& blobs_;
  CatalogSettings settings_;
  Fetcher fetcher_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

}  // namespace quorvel
