/*
 * Stores speaker profiles as whole JSON records in speaker_profiles, with id and name in their own
 * columns for lookup and ordering. Every read goes through read_all, which parses the records and
 * drops unreadable ones, and single lookups share one_where. The change methods do the lookup, the
 * caller's edit, a fresh timestamp and put inside one transaction, so reading and writing a
 * profile are one step. The label configuration lives in the settings table under its own key.
 */
#include "store/speaker_store.h"
#include "store/settings.h"

#include <SQLiteCpp/Statement.h>

#include <iostream>

#include "core/clock.h"
#include "core/json_depth.h"

namespace quorvel {
namespace {

constexpr const char* kLabelConfigKey = "speaker_labels";

// Parses the record column of every row; a row whose text is not JSON is logged and dropped, so a
// lookup can come back empty even when a row matched.
std::vector<SpeakerProfile> read_all(SQLite::Statement& q) {
  std::vector<SpeakerProfile> out;
  while (q.executeStep()) {
    auto record = parse_json_bounded(q.getColumn("record").getString());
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
  // NOCASE orders names regardless of case; since names are unique only exactly, "Ann" and "ann"
  // can both exist, and id then settles their order.
  SQLite::Statement q(db_.handle(), "SELECT record FROM speaker_profiles ORDER BY name COLLATE NOCASE, id");
  return read_all(q);
}

std::optional<SpeakerProfile> SpeakerStore::get(const std::string& id) { return one_where("id", id); }

std::optional<SpeakerProfile> SpeakerStore::find_by_name(const std::string& name) { return one_where("name", name); }

std::optional<SpeakerProfile> SpeakerStore::one_where(const char* column, const std::string& value) {
  auto lock = db_.lock();
  // `column` is one of the two names above, never outside input.
  SQLite::Statement q(db_.handle(), std::string("SELECT record FROM speaker_profiles WHERE ") + column + " = :value");
  q.bind(":value", value);
  // Both columns are unique, so at most one row matches.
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
  // exec answers the number of rows deleted; zero means no profile had this id.
  return q.exec() > 0;
}

SpeakerProfile SpeakerStore::change_by_name(const std::string& name,
                                            const std::function<void(SpeakerProfile&)>& learn) {
  auto tx = db_.transaction();
  SpeakerProfile profile;
  if (auto existing = find_by_name(name)) {
    profile = std::move(*existing);
  } else {
    // A new profile has only its fresh id and the name when learn sees it.
    profile.id = new_id();
    profile.name = name;
  }
  learn(profile);
  // Stamped after the callback, so the callback's own updated_at never survives.
  profile.updated_at = now_iso();
  put(profile);
  tx.commit();
  return profile;
}

Result<SpeakerProfile> SpeakerStore::change(const std::string& id, const std::function<void(SpeakerProfile&)>& change) {
  auto tx = db_.transaction();
  auto profile = get(id);
  if (!profile) return not_found("Speaker profile not found");
  change(*profile);
  profile->updated_at = now_iso();
  put(*profile);
  tx.commit();
  return std::move(*profile);
}

Result<void> SpeakerStore::rename(const std::string& id, const std::string& name) {
  auto tx = db_.transaction();
  auto profile = get(id);
  if (!profile) return not_found("Speaker profile not found");
  // A profile may keep its own name; only another profile holding it is a conflict.
  if (auto other = find_by_name(name); other && other->id != id)
    return conflict("A speaker profile named \"" + name + "\" already exists");
  profile->name = name;
  profile->updated_at = now_iso();
  put(*profile);
  tx.commit();
  return {};
}

// A missing or unparsable setting reads as JSON null.
nlohmann::json SpeakerStore::label_config() { return read_setting(db_, kLabelConfigKey).value_or(nullptr); }

void SpeakerStore::set_label_config(const nlohmann::json& labels) { write_setting(db_, kLabelConfigKey, labels); }

}  // namespace quorvel
