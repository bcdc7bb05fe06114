/*
 * Keeps each model's fetch state in the model_downloads table, one row per name, with every method
 * holding the database lock around its single statement. begin_download inserts a row or revives
 * only a failed one, finish_download records the end state, clear_downloaded drops a downloaded
 * row and fail_interrupted marks running rows failed.
 */
#include "store/model_store.h"

#include <SQLiteCpp/Statement.h>

#include "core/clock.h"

namespace quorvel {
namespace {

std::string text(ModelState s) { return std::string(to_text(s)); }

}  // namespace

std::optional<ModelDownload> ModelStore::get(const std::string& name) {
  auto guard = db_.lock();
  SQLite::Statement q(db_.handle(), "SELECT state, error, updated_at FROM model_downloads WHERE name = :n");
  q.bind(":n", name);
  if (!q.executeStep()) return std::nullopt;
  ModelDownload d;
  d.name = name;
  // State text that does not parse reads as Failed, so begin_download may start that model again.
  d.state = from_text<ModelState>(q.getColumn("state").getString()).value_or(ModelState::Failed);
  if (!q.getColumn("error").isNull()) d.error = q.getColumn("error").getString();
  d.updated_at = q.getColumn("updated_at").getString();
  return d;
}

bool ModelStore::begin_download(const std::string& name) {
  auto guard = db_.lock();
  SQLite::Statement q(
      db_.handle(),
      "INSERT INTO model_downloads (name, state, error, updated_at) VALUES (:n, :downloading, NULL, :t) "
      "ON CONFLICT (name) DO UPDATE SET state = :downloading, error = NULL, updated_at = :t "
      "WHERE state = :failed");
  q.bind(":n", name);
  q.bind(":downloading", text(ModelState::Downloading));
  q.bind(":failed", text(ModelState::Failed));
  q.bind(":t", now_iso());
  // exec returns the rows changed: 1 for a new row or a revived failed one, 0 when an existing
  // downloading or downloaded row fails the WHERE and is left alone.
  return q.exec() == 1;
}

void ModelStore::finish_download(const std::string& name, ModelState state, const std::string& error) {
  auto guard = db_.lock();
  SQLite::Statement q(db_.handle(),
                      "INSERT INTO model_downloads (name, state, error, updated_at) VALUES (:n, :s, :e, :t) "
                      "ON CONFLICT (name) DO UPDATE SET state = :s, error = :e, updated_at = :t");
  q.bind(":n", name);
  q.bind(":s", text(state));
  // An empty error is stored as NULL, which get reads back as no error.
  if (error.empty())
    q.bind(":e");
  else
    q.bind(":e", error);
  q.bind(":t", now_iso());
  q.exec();
}

void ModelStore::clear_downloaded(const std::string& name) {
  auto guard = db_.lock();
  // The state test leaves a downloading or failed row in place.
  SQLite::Statement q(db_.handle(), "DELETE FROM model_downloads WHERE name = :n AND state = :downloaded");
  q.bind(":n", name);
  q.bind(":downloaded", text(ModelState::Downloaded));
  q.exec();
}

void ModelStore::fail_interrupted(const std::string& reason) {
  auto guard = db_.lock();
  SQLite::Statement q(db_.handle(),
                      "UPDATE model_downloads SET state = :failed, error = :e WHERE state = :downloading");
  q.bind(":failed", text(ModelState::Failed));
  q.bind(":downloading", text(ModelState::Downloading));
  q.bind(":e", reason);
  q.exec();
}

}  // namespace quorvel
