#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "speakers/profiles.h"
#include "store/database.h"

namespace quorvel {

// The schema step that SpeakerStore needs (one Migration of the server).
inline constexpr const char* kSpeakerMigrationSql = R"sql(
CREATE TABLE speaker_profiles (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  record TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
)sql";

// Voice profiles and the speaker label configuration. Profiles are kept whole as
// JSON records (their variants are the maths' business); names are unique,
// compared exactly.
class SpeakerStore {
 public:
  explicit SpeakerStore(Database& db) : db_(db) {}

  std::vector<SpeakerProfile> all();  // by name
  std::optional<SpeakerProfile> get(const std::string& id);
  std::optional<SpeakerProfile> find_by_name(const std::string& name);
  // Inserts or replaces the profile with this id.
  void put(const SpeakerProfile& profile);
  bool remove(const std::string& id);

  // Each of these reads, changes and writes one profile as one step and stamps it.
  // The profile named `name`, or a new one under that name, after `learn`.
  SpeakerProfile change_by_name(const std::string& name, const std::function<void(SpeakerProfile&)>& learn);
  // The profile with this id after `change`; 404 when there is none.
  Result<SpeakerProfile> change(const std::string& id, const std::function<void(SpeakerProfile&)>& change);
  // 404 when there is no such profile, 409 when another one has the name.
  Result<void> rename(const std::string& id, const std::string& name);

  // The `labels` value last saved; null when none was.
  nlohmann::json label_config();
  void set_label_config(const nlohmann::json& labels);

 private:
  std::optional<SpeakerProfile> one_where(const char* column, const std::string& value);
  Database& db_;
};

}  // namespace quorvel
