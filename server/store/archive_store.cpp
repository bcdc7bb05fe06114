/*
 * Answers the public archive's read-only questions from the meetings database. Each method opens a
 * reader connection from db_ that lasts for the call. Every meeting query is limited by the same
 * condition, which admits only meetings that are both published and public. Optional filters are
 * written as ":x IS NULL OR ...", so a NULL parameter turns that filter off. Years, months and
 * days come from scheduled_start through SQLite's strftime.
 */
#include "store/archive_store.h"

#include <SQLiteCpp/Statement.h>

#include "store/meeting_store.h"
#include "store/nullable.h"

namespace quorvel {
namespace {

// This condition is pasted into every meeting query, so a meeting that is not both published and
// public never appears in any result.
constexpr const char* kPublished = "status = 'published' AND is_public = 1";

}  // namespace

std::int64_t ArchiveStore::generation() {
  auto conn = db_.reader();
  // The state table is read for a single value, the generation counter.
  return conn.handle().execAndGet("SELECT generation FROM archive_state").getInt64();
}

std::optional<std::string> ArchiveStore::published_meeting_id(const std::string& id) {
  auto conn = db_.reader();
  // A meeting's own id wins over a document id; ids of the two kinds never collide.
  SQLite::Statement q(conn.handle(), std::string("SELECT id FROM meetings WHERE ") + kPublished +
                                         " AND (id = :id OR document_id = :id) "
                                         "ORDER BY id = :id DESC, scheduled_start, created_at, rowid LIMIT 1");
  // The named parameter appears twice in the query, and one bind fills both places. ORDER BY id =
  // :id DESC puts an exact id match ahead of a document match; ties then go to the earliest
  // scheduled start, creation time and rowid.
  q.bind(":id", id);
  if (!q.executeStep()) return std::nullopt;
  return q.getColumn("id").getString();
}

std::vector<meetings::Meeting> ArchiveStore::published_meetings(const ArchiveFilter& f) {
  auto conn = db_.reader();
  // Sorting by julianday orders by the actual moment even when scheduled_start strings differ in
  // format. created_at and rowid then make the order deterministic.
  SQLite::Statement q(conn.handle(),
                      std::string("SELECT ") + kMeetingColumns + " FROM meetings WHERE " + kPublished +
                          " AND (:year IS NULL OR CAST(strftime('%Y', scheduled_start) AS INTEGER) = :year)"
                          " AND (:month IS NULL OR CAST(strftime('%m', scheduled_start) AS INTEGER) = :month)"
                          " AND (:body IS NULL OR body_name = :body)"
                          " AND (:type IS NULL OR meeting_type = :type)"
                          " ORDER BY julianday(scheduled_start), created_at, rowid");
  // Each optional value fills its parameter. When the parameter is NULL, its clause is true for
  // every row.
  bind_optional(q, ":year", f.year);
  bind_optional(q, ":month", f.month);
  bind_optional(q, ":body", f.body_name);
  bind_optional(q, ":type", f.meeting_type);
  std::vector<meetings::Meeting> out;
  while (q.executeStep()) out.push_back(read_meeting(q));
  return out;
}

std::vector<std::string> ArchiveStore::bodies() {
  auto conn = db_.reader();
  // Rows whose body name is NULL, empty or only spaces are excluded, so the list holds no blank
  // entries.
  SQLite::Statement q(conn.handle(), std::string("SELECT DISTINCT body_name FROM meetings WHERE ") + kPublished +
                                         " AND body_name IS NOT NULL AND TRIM(body_name) <> '' ORDER BY body_name");
  std::vector<std::string> out;
  while (q.executeStep()) out.push_back(q.getColumn("body_name").getString());
  return out;
}

std::vector<std::pair<int, int>> ArchiveStore::calendar(int year, std::optional<int> month) {
  auto conn = db_.reader();
  // The format is one of two fixed literals. With a month the counts are per day of the month
  // ('%d'); without one they are per month of the year ('%m').
  const char* unit = month ? "'%d'" : "'%m'";
  SQLite::Statement q(conn.handle(),
                      std::string("SELECT CAST(strftime(") + unit +
                          ", scheduled_start) AS INTEGER) AS u, "
                          "COUNT(*) AS meetings FROM meetings WHERE " +
                          kPublished +
                          " AND CAST(strftime('%Y', scheduled_start) AS INTEGER) = :year"
                          " AND (:month IS NULL OR CAST(strftime('%m', scheduled_start) AS INTEGER) = :month)"
                          " GROUP BY u ORDER BY u");
  // Rows whose scheduled_start strftime cannot parse give a NULL year, so this condition drops
  // them.
  q.bind(":year", year);
  bind_optional(q, ":month", month);
  std::vector<std::pair<int, int>> out;
  while (q.executeStep()) out.emplace_back(q.getColumn("u").getInt(), q.getColumn("meetings").getInt());
  return out;
}

std::vector<DocumentPart> ArchiveStore::document_parts(const std::string& document_id) {
  auto conn = db_.reader();
  // The work is delegated to the shared free function, run on this call's reader connection.
  return quorvel::document_parts(conn.handle(), document_id);
}

std::optional<std::string> ArchiveStore::video_path(const std::string& segment_id) {
  auto conn = db_.reader();
  SQLite::Statement q(conn.handle(), "SELECT video_path FROM editorial_segments WHERE id = :id");
  q.bind(":id", segment_id);
  // There is no path both when the segment does not exist and when its video_path is NULL.
  if (!q.executeStep() || q.getColumn("video_path").isNull()) return std::nullopt;
  return q.getColumn("video_path").getString();
}

}  // namespace quorvel
