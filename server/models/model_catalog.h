#pragma once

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

// Fetches `url` into `destination`; throws std::runtime_error with the reason.
using Fetcher = std::function<void(const std::string& url, const std::filesystem::path& destination)>;

// The recognition models the server knows: the built-in engine, always installed,
// and the standard Whisper names, which can be fetched from a configured mirror.
// No Whisper runtime is built into this server, so jobs that ask for one of those
// names run on the built-in engine, and the job says so.
class ModelCatalog final : public ModelDirectory {
 public:
  ModelCatalog(Database& db, BlobStore& blobs, std::string builtin_name, std::string mirror_url, Fetcher fetcher);
  ~ModelCatalog() override;

  nlohmann::json list() override;
  bool knows(const std::string& name) const override;
  std::string engine_for(const std::string& requested) const override;
  Result<nlohmann::json> start_download(const std::string& name) override;
  // Waits for background fetches (tests, shutdown).
  void join();

 private:
  struct Known {
    std::string name;
    int size_mb;
  };
  void fetch(const std::string& name);

  ModelStore store_;
  BlobStore& blobs_;
  std::string builtin_;
  std::string mirror_;
  Fetcher fetcher_;
  std::vector<Known> whisper_;
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

}  // namespace quorvel
