#include "store/speaker_store.h"
#include "store/settings.h"

#include <SQLiteCpp/Statement.h>

#include <iostream>

#include "core/json_depth.h"

namespace quorvel {
namespace {

constexpr const char* kLabelConfigKey = "speaker_labels";

std::vector<SpeakerProfile> read_all(SQLite::Statement& q) {
  std::vector<SpeakerProfile> out;
  while (q.executeStep()) {
    auto record = parse_json_bounded(q.getColumn(0).getString());
    // One unreadable record must not take every other profile with it.
    if (record.is_discarded()) {
      std::cerr << "speakers: skipping an unreadable profile record\n";
      continue;
    }
    out.push_back(profile_from_json(record));
  }
  return out;
}

}  // namespace

std::vector<SpeakerProfile> SpeakerStore::all() {
  auto lock = db_.lock();
  SQLite::Statement q(db_.handle(), "SELECT record FROM speaker_profiles ORDER BY name COLLATE NOCASE, id");
  return read_all(q);
}

std::optional<SpeakerProfile> SpeakerStore::get(const std::string& id) {
  auto lock = db_.lock();
  SQLite::Statement q(db_.handle(), "SELECT record FROM speaker_profiles WHERE id = :id");
  q.bind(":id", id);
  auto found = read_all(q);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

std::optional<SpeakerProfile> SpeakerStore::find_by_name(const std::string& name) {
  auto lock = db_.lock();
  SQLite::Statement q(db_.handle(), "SELECT record FROM speaker_profiles WHERE name = :name");
  q.bind(":name", name);
  auto found = read_all(q);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

void SpeakerStore::put(const SpeakerProfile& profile) {
  auto lock = db_.lock();
  SQLite::Statement q(db_.handle(),
                      "INSERT INTO speaker_profiles (id, name, record, updated_at) VALUES (:id, :name, :record, :at) "
                      "ON CONFLICT (id) DO UPDATE SET name = excluded.name, record = excluded.record, "
                      "updated_at = excluded.updated_at");
  q.bind(":id", profile.id);
  q.bind(":name", profile.name);
  q.bind(":record", profile_to_json(profile).dump());
  q.bind(":at", profile.updated_at);
  q.exec();
}

bool SpeakerStore::remove(const std::string& id) {
  auto lock = db_.lock();
  SQLite::Statement q(db_.handle(), "DELETE FROM speaker_profiles WHERE id = :id");
  q.bind(":id", id);
  return q.exec() > 0;
}

nlohmann::json SpeakerStore::label_config() {
  return read_setting(db_, kLabelConfigKey).value_or(nullptr);
}

void SpeakerStore::set_label_config(const nlohmann::json& labels) {
  write_setting(db_, kLabelConfigKey, labels);
}

}  // namespace quorvel
