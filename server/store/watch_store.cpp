/*
 * Keeps the watch-folder configuration in the settings table and each file the watcher took in
 * watch_files, keyed by path, size and mtime. A file is inserted as submitted with its job or as
 * failed with a reason; pending lists the submitted ones, and settle later moves one to another
 * state by the same key. known checks the key alone, whatever the state.
 */
#include "store/watch_store.h"
#include "store/settings.h"

#include <SQLiteCpp/Statement.h>

#include "store/nullable.h"

#include "core/clock.h"

namespace quorvel {
namespace {

constexpr const char* kConfigKey = "watch_config";

// These three values are the key every query here matches on; a changed size or mtime makes a
// different row.
void bind_file(SQLite::Statement& q, const WatchedFile& f) {
  q.bind(":path", f.path);
  q.bind(":size", static_cast<std::int64_t>(f.size));
  q.bind(":mtime", static_cast<std::int64_t>(f.mtime));
}

}  // namespace

nlohmann::json WatchStore::config() {
  auto stored = read_setting(db_, kConfigKey);
  // A missing or unreadable value, or one that is not an object, reads as an empty object.
  return stored && stored->is_object() ? *stored : nlohmann::json::object();
}

void WatchStore::set_config(const nlohmann::json& config) { write_setting(db_, kConfigKey, config); }

Result<nlohmann::json> WatchStore::update_config(
    const std::function<Result<nlohmann::json>(const nlohmann::json&)>& change) {
  auto tx = db_.transaction();
  auto next = change(config());
  // A refused change returns its error before anything is written or committed.
  if (!next) return next;
  set_config(*next);
  tx.commit();
  return next;
}

bool WatchStore::known(const WatchedFile& file) {
  auto lock = db_.lock();
  SQLite::Statement q(db_.handle(), "SELECT 1 FROM watch_files WHERE path = :path AND size = :size AND mtime = :mtime");
  bind_file(q, file);
  return q.executeStep();
}

void WatchStore::insert(const WatchedFile& file, const std::optional<std::string>& job_id, WatchFileState state,
                        const std::string& detail) {
  auto lock = db_.lock();
  // OR REPLACE overwrites a row with the same key, resetting its state, job and created_at.
  SQLite::Statement q(db_.handle(),
                      "INSERT OR REPLACE INTO watch_files (path, size, mtime, job_id, state, detail, created_at, "
                      "updated_at) VALUES (:path, :size, :mtime, :job, :state, :detail, :now, :now)");
  bind_file(q, file);
  bind_optional(q, ":job", job_id);
  q.bind(":state", std::string(to_text(state)));
  // An empty detail is stored as NULL rather than as empty text.
  if (detail.empty())
    q.bind(":detail");
  else
    q.bind(":detail", detail);
  q.bind(":now", now_iso());
  q.exec();
}

void WatchStore::add_submission(const WatchedFile& file, const std::string& job_id) {
  insert(file, job_id, WatchFileState::Submitted, {});
}

void WatchStore::add_refusal(const WatchedFile& file, const std::string& detail) {
  insert(file, std::nullopt, WatchFileState::Failed, detail);
}

std::vector<WatchSubmission> WatchStore::pending() {
  auto lock = db_.lock();
  SQLite::Statement q(db_.handle(),
                      "SELECT path, size, mtime, job_id FROM watch_files WHERE state = :state "
                      "ORDER BY created_at, path");
  q.bind(":state", std::string(to_text(WatchFileState::Submitted)));
  std::vector<WatchSubmission> out;
  while (q.executeStep()) {
    WatchSubmission s;
    s.file.path = q.getColumn("path").getString();
    s.file.size = q.getColumn("size").getInt64();
    s.file.mtime = q.getColumn("mtime").getInt64();
    s.job_id = q.getColumn("job_id").getString();
    out.push_back(std::move(s));
  }
  return out;
}

void WatchStore::settle(const WatchedFile& file, WatchFileState state, const std::string& detail) {
  auto lock = db_.lock();
  SQLite::Statement q(db_.handle(),
                      "UPDATE watch_files SET state = :state, detail = :detail, updated_at = :now "
                      "WHERE path = :path AND size = :size AND mtime = :mtime");
  bind_file(q, file);
  q.bind(":state", std::string(to_text(state)));
  if (detail.empty())
    q.bind(":detail");
  else
    q.bind(":detail", detail);
  q.bind(":now", now_iso());
  q.exec();
}

}  // namespace quorvel
