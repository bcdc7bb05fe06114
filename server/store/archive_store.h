#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "meetings/records.h"
#include "store/database.h"
#include "store/search_store.h"

namespace quorvel {

// The schema step of the archive: a count of every change of a meeting, so that a reply
// rendered from the meetings is known to be current.
inline constexpr const char* kArchiveMigrationSql = R"sql(
CREATE TABLE archive_state (generation INTEGER NOT NULL);
INSERT INTO archive_state (generation) VALUES (0);
CREATE TRIGGER archive_meeting_added AFTER INSERT ON meetings BEGIN
  UPDATE archive_state SET generation = generation + 1;
END;
CREATE TRIGGER archive_meeting_removed AFTER DELETE ON meetings BEGIN
  UPDATE archive_state SET generation = generation + 1;
END;
CREATE TRIGGER archive_meeting_changed AFTER UPDATE ON meetings BEGIN
  UPDATE archive_state SET generation = generation + 1;
END;
)sql";

// Which published meetings the archive lists. Years and months are of the meeting's
// start in UTC.
struct ArchiveFilter {
  std::optional<int> year, month;
  std::optional<std::string> body_name, meeting_type;
};

// Reads of the public archive. Only meetings that are published and public are ever
// found; any other meeting reads as absent. Each is one statement on the calling
// thread's own read connection, so archive readers run beside each other and beside
// the writers.
class ArchiveStore {
 public:
  explicit ArchiveStore(Database& db) : db_(db) {}

  // Changes with every change of any meeting, in the statement that makes it.
  std::int64_t generation();
  // The published meeting named by its own id or by the id of its linked document.
  std::optional<std::string> published_meeting_id(const std::string& meeting_or_document_id);
  // Published meetings of the period, by start.
  std::vector<meetings::Meeting> published_meetings(const ArchiveFilter& filter);
  // Distinct non-empty governing body names of published meetings, by name.
  std::vector<std::string> bodies();
  // (day of the month, meetings) with `month`; (month, meetings) without. Days and
  // months without meetings are left out.
  std::vector<std::pair<int, int>> calendar(int year, std::optional<int> month);
  // The parts of a document's recording, placed in its time as a merge places them.
  std::vector<DocumentPart> document_parts(const std::string& document_id);
  // The server's own video file of a segment, when it keeps one.
  std::optional<std::string> video_path(const std::string& segment_id);

 private:
  Database& db_;
};

}  // namespace quorvel
