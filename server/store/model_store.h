#pragma once

#include <optional>
#include <string>

#include "core/model_state.h"
#include "store/database.h"

namespace quorvel {

struct ModelDownload {
  std::string name;
  ModelState state = ModelState::Failed;
  std::optional<std::string> error;
  std::string updated_at;
};

// The fetch state of each downloadable model (table `model_downloads`).
class ModelStore {
 public:
  explicit ModelStore(Database& db) : db_(db) {}

  std::optional<ModelDownload> get(const std::string& name);
  // Marks a fetch as started unless one is running or done; true when this call
  // started it. One statement, so two requests at once start one fetch.
  bool begin_download(const std::string& name);
  void finish_download(const std::string& name, ModelState state, const std::string& error = {});
  // Forgets a finished fetch (its folder was taken away), so that it can start again.
  void clear_downloaded(const std::string& name);
  // Fetches a stop interrupted are not running any more.
  void fail_interrupted(const std::string& reason);

 private:
  Database& db_;
};

}  // namespace quorvel
