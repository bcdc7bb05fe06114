#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "core/watch_file_state.h"
#include "store/database.h"

namespace quorvel {

// The schema step that WatchStore needs (one Migration of the server).
inline constexpr const char* kWatchMigrationSql = R"sql(
CREATE TABLE watch_files (
  path TEXT NOT NULL,
  size INTEGER NOT NULL,
  mtime INTEGER NOT NULL,
  job_id TEXT,
  state TEXT NOT NULL CHECK (state IN ('submitted', 'delivered', 'failed', 'dropped')),
  detail TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (path, size, mtime)
);
CREATE INDEX watch_files_by_state ON watch_files (state);
)sql";

// A watched file as it was when it was taken: its path, size and modification time
// (nanoseconds of the file clock) name it; a file rewritten later is a new one.
struct WatchedFile {
  std::string path;
  std::int64_t size = 0;
  std::int64_t mtime = 0;
  bool operator==(const WatchedFile&) const = default;
};

struct WatchSubmission {
  WatchedFile file;
  std::string job_id;
};

// The watch-folder configuration and the files the watcher has taken, so that a
// restart never submits a file twice.
class WatchStore {
 public:
  explicit WatchStore(Database& db) : db_(db) {}

  // The configuration last saved, as saved; an empty object before the first save.
  nlohmann::json config();
  void set_config(const nlohmann::json& config);
  // Reads, changes and writes the configuration as one step, so two saves at once
  // cannot mix; a refused change writes nothing. Answers what was stored.
  Result<nlohmann::json> update_config(const std::function<Result<nlohmann::json>(const nlohmann::json&)>& change);

  // True once the file was taken, whatever became of it.
  bool known(const WatchedFile& file);
  void add_submission(const WatchedFile& file, const std::string& job_id);
  // Records a file that could not become a job, so that it is not tried again.
  void add_refusal(const WatchedFile& file, const std::string& detail);
  // Submissions whose job has not been settled yet, oldest first.
  std::vector<WatchSubmission> pending();
  void settle(const WatchedFile& file, WatchFileState state, const std::string& detail = {});

 private:
  void insert(const WatchedFile& file, const std::optional<std::string>& job_id, WatchFileState state,
              const std::string& detail);
  Database& db_;
};

}  // namespace quorvel
