/*
 * Stores editorial documents, one per folder, and their segments, one per source file, and moves
 * them through their states. Segments are added pending, then get a transcript or an error, then
 * are claimed and reviewed through apply_hold. A fully reviewed document goes through begin_merge
 * to finish_merge or abort_merge. Each change of several statements runs in one transaction and
 * keeps segment_index in natural file-name order, with the document's status and the search index
 * in step. Polled reads use the thread's read connection; the others take the shared lock.
 */
#include "store/editorial_store.h"

#include <algorithm>

#include <SQLiteCpp/Statement.h>

#include "core/clock.h"
#include "editorial/natural_sort.h"
#include "store/columns.h"
#include "store/nullable.h"
#include "store/search_store.h"

namespace quorvel {
namespace {

using json = nlohmann::json;
using editorial::DocumentStatus;
using editorial::SegmentStatus;

// A merged transcript runs to megabytes, and the columns stored after it in the row are
// reached only through its pages: the record as listed reads the columns before it, the
// file names come with the reads that serve files, the lines only where they are used.
constexpr const char* kDocumentColumns =
    "d.id, d.name, d.folder, d.status, d.created_at, d.updated_at, d.completed_at, "
    "(SELECT COUNT(*) FROM editorial_segments s WHERE s.document_id = d.id) AS total_segments, "
    "(SELECT COUNT(*) FROM editorial_segments s WHERE s.document_id = d.id AND s.status = 'reviewed') "
    "AS reviewed_segments";
// read_document checks for these columns with has_column, so a statement built from any of the
// three lists fills the same record. Fields it does not select keep their defaults.
const std::string kDocumentFileColumns = std::string(kDocumentColumns) + ", d.exports_json, d.captions_json";
// Only document() selects merged_json; the polled list and summary reads never touch its pages.
const std::string kDocumentWithLines = kDocumentFileColumns + ", d.merged_json";

// The same holds for a segment's lines: its state alone reads an empty list in their place.
std::string segment_columns(const char* transcript) {
  // The transcript expression is aliased to transcript_json, so read_segment reads the same name
  // whether the real column or a literal was selected.
  return std::string(
             "id, document_id, segment_index, original_filename, source_path, source_size, source_mtime, job_id, "
             "status, error, claimed_by, reviewed_by, duration, ") +
         transcript + " AS transcript_json, video_state, video_path, created_at, updated_at";
}
const std::string kSegmentColumns = segment_columns("transcript_json");
// A literal '[]' parses to an empty transcript, so state-only reads never load a segment's lines.
const std::string kSegmentStateColumns = segment_columns("'[]'");

json parse_or(const std::string& text, const json& fallback) {
  auto j = json::parse(text, nullptr, false);
  // Text that is not valid JSON becomes the fallback instead of throwing.
  return j.is_discarded() ? fallback : j;
}

EditorialDocumentRecord read_document(SQLite::Statement& q) {
  EditorialDocumentRecord d;
  d.id = q.getColumn("id").getString();
  d.name = q.getColumn("name").getString();
  d.folder = q.getColumn("folder").getString();
  // Unknown status text reads as Ingesting.
  d.status = from_text<DocumentStatus>(q.getColumn("status").getString()).value_or(DocumentStatus::Ingesting);
  d.created_at = q.getColumn("created_at").getString();
  d.updated_at = q.getColumn("updated_at").getString();
  d.completed_at = optional_text(q.getColumn("completed_at"));
  d.total_segments = q.getColumn("total_segments").getInt();
  d.reviewed_segments = q.getColumn("reviewed_segments").getInt();
  // exports_json and captions_json are always selected together, so checking one is enough.
  if (has_column(q, "exports_json")) {
    d.exports = parse_or(q.getColumn("exports_json").getString(), json::object());
    d.captions = parse_or(q.getColumn("captions_json").getString(), json::object());
  }
  // merged_json stays NULL until a merge stores it; the record's merged then keeps its default.
  if (has_column(q, "merged_json") && !q.getColumn("merged_json").isNull())
    d.merged = parse_or(q.getColumn("merged_json").getString(), json::array());
  return d;
}

EditorialSegmentRecord read_segment(SQLite::Statement& q) {
  EditorialSegmentRecord s;
  s.id = q.getColumn("id").getString();
  s.document_id = q.getColumn("document_id").getString();
  s.segment_index = q.getColumn("segment_index").getInt();
  s.original_filename = q.getColumn("original_filename").getString();
  s.source_path = q.getColumn("source_path").getString();
  s.source_size = q.getColumn("source_size").getInt64();
  s.source_mtime = q.getColumn("source_mtime").getInt64();
  s.job_id = optional_text(q.getColumn("job_id"));
  s.hold.status = from_text<SegmentStatus>(q.getColumn("status").getString()).value_or(SegmentStatus::Pending);
  s.error = optional_text(q.getColumn("error"));
  // A segment counts as failed exactly when it has an error text.
  s.hold.failed = s.error.has_value();
  s.hold.claimed_by = optional_text(q.getColumn("claimed_by"));
  s.hold.reviewed_by = optional_text(q.getColumn("reviewed_by"));
  s.duration = q.getColumn("duration").getDouble();
  s.transcript = parse_or(q.getColumn("transcript_json").getString(), json::array());
  s.video = from_text<VideoState>(q.getColumn("video_state").getString()).value_or(VideoState::None);
  s.video_path = optional_text(q.getColumn("video_path"));
  s.created_at = q.getColumn("created_at").getString();
  s.updated_at = q.getColumn("updated_at").getString();
  return s;
}

// Changes nothing when no document has the id.
void touch_document(SQLite::Database& db, const std::string& id, const std::string& now) {
  SQLite::Statement q(db, "UPDATE editorial_documents SET updated_at = :now WHERE id = :id");
  q.bind(":now", now);
  q.bind(":id", id);
  q.exec();
}

std::optional<EditorialDocumentRecord> document_by_id(SQLite::Database& db, const std::string& columns,
                                                     const std::string& id) {
  // The caller's column list refers to the alias d, which this query supplies.
  SQLite::Statement q(db, "SELECT " + columns + " FROM editorial_documents d WHERE d.id = :id");
  q.bind(":id", id);
  if (!q.executeStep()) return std::nullopt;
  return read_document(q);
}

}  // namespace

namespace {

std::optional<EditorialDocumentRecord> document_in_folder(SQLite::Database& db, const std::string& folder) {
  SQLite::Statement q(db, std::string("SELECT ") + kDocumentColumns + " FROM editorial_documents d WHERE folder = :f");
  q.bind(":f", folder);
  if (!q.executeStep()) return std::nullopt;
  return read_document(q);
}

}  // namespace

// The lookup takes the lock and releases it before the transaction takes it again. The row is
// re-read inside the same transaction after INSERT OR IGNORE, so the result is the folder's row as
// it stands after the insert.
EditorialDocumentRecord EditorialStore::document_for_folder(const std::string& folder, const std::string& name) {
  {
    // Every round asks again for every subfolder: a known one costs a read, not a write.
    auto lock = db_.lock();
    if (auto d = document_in_folder(db_.handle(), folder)) return std::move(*d);
  }
  auto tx = db_.transaction();
  {
    SQLite::Statement q(tx.db(),
                        "INSERT OR IGNORE INTO editorial_documents (id, name, folder, status, created_at, "
                        "updated_at) VALUES (:id, :name, :folder, 'ingesting', :now, :now)");
    q.bind(":id", new_id(IdKind::Document));
    q.bind(":name", name);
    q.bind(":folder", folder);
    q.bind(":now", now_iso());
    q.exec();
  }
  auto d = document_in_folder(tx.db(), folder);
  tx.commit();
  return std::move(*d);
}

// Index order, with the size, mtime and error of each file, so a caller can compare them with the
// files on disk.
std::vector<SegmentFileState> EditorialStore::segment_files(const std::string& document_id) {
  auto lock = db_.lock();
  SQLite::Statement q(db_.handle(),
                      "SELECT id, original_filename, source_size, source_mtime, error FROM editorial_segments "
                      "WHERE document_id = :d ORDER BY segment_index");
  q.bind(":d", document_id);
  std::vector<SegmentFileState> out;
  while (q.executeStep())
    out.push_back({q.getColumn("id").getString(), q.getColumn("original_filename").getString(),
                   q.getColumn("source_size").getInt64(), q.getColumn("source_mtime").getInt64(),
                   optional_text(q.getColumn("error"))});
  return out;
}

// Moves a document only between ingesting and review: any pending segment means ingesting,
// otherwise review. Merging and complete documents are left alone. Example: the last pending
// segment gets its transcript, so the document turns to review.
void EditorialStore::refresh_status(SQLite::Database& db, const std::string& document_id) {
  SQLite::Statement q(db,
                      "UPDATE editorial_documents SET status = CASE WHEN EXISTS (SELECT 1 FROM editorial_segments s "
                      "WHERE s.document_id = :id AND s.status = 'pending') THEN 'ingesting' ELSE 'review' END "
                      "WHERE id = :id AND status IN ('ingesting', 'review')");
  q.bind(":id", document_id);
  q.exec();
}

EditorialSegmentRecord EditorialStore::add_segment(const std::string& document_id, const SourceFile& file,
                                                   const std::optional<std::string>& job_id,
                                                   const std::optional<std::string>& error) {
  // The new row gets segment_index -1 and then every segment of the document is renumbered.
  // Example: with part2 at 0 and part10 at 1, adding part1 gives part1 0, part2 1, part10 2, since
  // natural order reads the numbers as numbers.
  auto tx = db_.transaction();
  auto& db = tx.db();
  const std::string id = new_id(), now = now_iso();
  {
    SQLite::Statement q(db,
                        "INSERT INTO editorial_segments (id, document_id, segment_index, original_filename, "
                        "source_path, source_size, source_mtime, job_id, status, error, created_at, updated_at) "
                        "VALUES (:id, :doc, -1, :name, :path, :size, :mtime, :job, 'pending', :error, :now, :now)");
    q.bind(":id", id);
    q.bind(":doc", document_id);
    q.bind(":name", file.name);
    q.bind(":path", file.path);
    q.bind(":size", file.size);
    q.bind(":mtime", file.mtime);
    bind_optional(q, ":job", job_id);
    bind_optional(q, ":error", error);
    q.bind(":now", now);
    q.exec();
  }
  // Positions follow the natural order of the file names, however the files arrived.
  std::vector<std::pair<std::string, std::string>> order;  // name, id
  {
    SQLite::Statement q(db, "SELECT original_filename, id FROM editorial_segments WHERE document_id = :d");
    q.bind(":d", document_id);
    while (q.executeStep())
      order.emplace_back(q.getColumn("original_filename").getString(), q.getColumn("id").getString());
  }
  std::sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return editorial::natural_less(a.first, b.first); });
  SQLite::Statement renumber(db, "UPDATE editorial_segments SET segment_index = :i WHERE id = :id");
  for (std::size_t i = 0; i < order.size(); ++i) {
    renumber.bind(":i", static_cast<int>(i));
    renumber.bind(":id", order[i].second);
    renumber.exec();
    // Reset so the same prepared statement runs again with the next bindings.
    renumber.reset();
  }
  {
    // A further part reopens a finished document: its merge no longer covers everything.
    SQLite::Statement q(db,
                        "UPDATE editorial_documents SET status = 'ingesting', completed_at = NULL, "
                        "updated_at = :now WHERE id = :id AND status <> 'merging'");
    q.bind(":now", now);
    q.bind(":id", document_id);
    q.exec();
  }
  index_document(db, document_id);  // later parts may have moved up one place
  // The new segment is read back with all its columns inside the transaction. Reset finishes the
  // read before the commit.
  SQLite::Statement q(db, "SELECT " + kSegmentColumns + " FROM editorial_segments WHERE id = :id");
  q.bind(":id", id);
  q.executeStep();
  auto s = read_segment(q);
  q.reset();
  tx.commit();
  return s;
}

// Only a pending segment with an error is retried. Its source and job are replaced and the error
// is cleared, so awaiting_transcripts lists it again. Returns false for any other segment, such as
// one that another retry already cleared.
bool EditorialStore::retry_segment(const std::string& segment_id, const SourceFile& file, const std::string& job_id) {
  auto tx = db_.transaction();
  SQLite::Statement q(tx.db(),
                      "UPDATE editorial_segments SET source_path = :path, source_size = :size, "
                      "source_mtime = :mtime, job_id = :job, error = NULL, updated_at = :now "
                      "WHERE id = :id AND status = 'pending' AND error IS NOT NULL");
  q.bind(":path", file.path);
  q.bind(":size", file.size);
  q.bind(":mtime", file.mtime);
  q.bind(":job", job_id);
  q.bind(":now", now_iso());
  q.bind(":id", segment_id);
  const bool changed = q.exec() == 1;
  tx.commit();
  return changed;
}

bool EditorialStore::remove_failed_segment(const std::string& segment_id) {
  auto tx = db_.transaction();
  std::string doc;
  {
    SQLite::Statement q(tx.db(), "SELECT document_id FROM editorial_segments WHERE id = :id");
    q.bind(":id", segment_id);
    // An unknown segment returns before commit, so the transaction rolls back with nothing
    // changed.
    if (!q.executeStep()) return false;
    doc = q.getColumn("document_id").getString();
  }
  SQLite::Statement q(tx.db(),
                      "DELETE FROM editorial_segments WHERE id = :id AND status = 'pending' AND error IS NOT NULL");
  q.bind(":id", segment_id);
  const bool removed = q.exec() == 1;
  if (removed) {
    // The remaining segments are renumbered to close the gap. Example: removing index 1 of 0, 1, 2
    // leaves 0, 1.
    SQLite::Statement order(tx.db(), "SELECT id, original_filename FROM editorial_segments WHERE document_id = :d");
    order.bind(":d", doc);
    std::vector<std::pair<std::string, std::string>> rows;
    while (order.executeStep())
      rows.emplace_back(order.getColumn("original_filename").getString(), order.getColumn("id").getString());
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return editorial::natural_less(a.first, b.first); });
    SQLite::Statement renumber(tx.db(), "UPDATE editorial_segments SET segment_index = :i WHERE id = :id");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      renumber.bind(":i", static_cast<int>(i));
      renumber.bind(":id", rows[i].second);
      renumber.exec();
      renumber.reset();
    }
    // With the failed segment gone, a document with no pending segment left turns to review,
    // including one with no segments left at all.
    refresh_status(tx.db(), doc);
    touch_document(tx.db(), doc, now_iso());
    index_document(tx.db(), doc);
  }
  tx.commit();
  return removed;
}

std::vector<EditorialSegmentRecord> EditorialStore::awaiting_transcripts() {
  auto lock = db_.lock();
  // Pending segments with a job and no error, oldest first, with their lines left unread.
  SQLite::Statement q(db_.handle(), "SELECT " + kSegmentStateColumns +
                                        " FROM editorial_segments WHERE status = 'pending' AND error IS NULL AND "
                                        "job_id IS NOT NULL ORDER BY created_at");
  std::vector<EditorialSegmentRecord> out;
  while (q.executeStep()) out.push_back(read_segment(q));
  return out;
}

std::optional<RecordingTranscript> EditorialStore::transcript(const std::string& document_id, TranscriptOf of) {
  auto conn = db_.reader();
  // The thread's read connection sees only committed data, so a change still in progress is not
  // visible here.
  return recording_transcript(conn.handle(), document_id, of);
}

std::optional<std::vector<TranscriptLine>> EditorialStore::transcript_lines(const std::string& document_id) {
  // The lambda's scope releases the connection, and the shared lock when it is a memory database,
  // before the lines are converted.
  const auto t = [&] {
    auto conn = db_.reader();
    return recording_transcript(conn.handle(), document_id, TranscriptOf::Record, TimedWords::Left);
  }();
  if (!t) return std::nullopt;
  std::vector<TranscriptLine> out;
  for (const auto& l : t->lines) {
    // Entries that are not objects are skipped. Start defaults to 0, end defaults to start, and
    // speaker and text stay empty unless they are strings.
    if (!l.is_object()) continue;
    TranscriptLine line;
    line.start = l.value("start", 0.0);
    line.end = l.value("end", line.start);
    if (l.contains("speaker") && l["speaker"].is_string()) line.speaker = l["speaker"].get<std::string>();
    if (l.contains("text") && l["text"].is_string()) line.text = l["text"].get<std::string>();
    out.push_back(std::move(line));
  }
  return out;
}

std::optional<DocumentPlacement> EditorialStore::placement(const std::string& document_id) {
  auto conn = db_.reader();
  // The existence check makes an unknown document nullopt instead of an empty placement.
  SQLite::Statement q(conn.handle(), "SELECT 1 FROM editorial_documents WHERE id = :d");
  q.bind(":d", document_id);
  if (!q.executeStep()) return std::nullopt;
  return document_placement(conn.handle(), document_id);
}

std::optional<StoredTranscripts> EditorialStore::stored_transcripts(const std::string& document_id,
                                                                   bool with_segments) {
  // Under the writers' lock, so the document and its segments are of one moment.
  auto lock = db_.lock();
  StoredTranscripts out;
  {
    SQLite::Statement q(db_.handle(),
                        "SELECT id, merged_json, exports_json, captions_json, completed_at FROM editorial_documents "
                        "WHERE id = :d");
    q.bind(":d", document_id);
    // An unknown document gives nullopt.
    if (!q.executeStep()) return std::nullopt;
    out.id = q.getColumn("id").getString();
    out.merged = optional_text(q.getColumn("merged_json"));
    out.exports = q.getColumn("exports_json").getString();
    out.captions = q.getColumn("captions_json").getString();
    out.completed_at = optional_text(q.getColumn("completed_at"));
  }
  // The segments' lines are read raw, in index order, under the same lock, so put_back can restore
  // them as they were.
  if (with_segments) {
    SQLite::Statement q(db_.handle(),
                        "SELECT id, transcript_json FROM editorial_segments WHERE document_id = :d "
                        "ORDER BY segment_index");
    q.bind(":d", document_id);
    while (q.executeStep())
      out.segments.emplace_back(q.getColumn("id").getString(), q.getColumn("transcript_json").getString());
  }
  return out;
}

bool EditorialStore::store_transcript(const std::string& segment_id, double duration, const json& lines,
                                      VideoState video, const std::optional<std::string>& video_path) {
  auto tx = db_.transaction();
  const std::string now = now_iso();
  SQLite::Statement q(tx.db(),
                      "UPDATE editorial_segments SET status = 'available', duration = :dur, "
                      "transcript_json = :lines, video_state = :vs, video_path = :vp, updated_at = :now "
                      "WHERE id = :id AND status = 'pending' AND error IS NULL");
  q.bind(":dur", duration);
  q.bind(":lines", lines.dump());
  q.bind(":vs", std::string(to_text(video)));
  bind_optional(q, ":vp", video_path);
  q.bind(":now", now);
  q.bind(":id", segment_id);
  const bool changed = q.exec() == 1;
  if (changed) {
    SQLite::Statement d(tx.db(), "SELECT document_id FROM editorial_segments WHERE id = :id");
    d.bind(":id", segment_id);
    // The row just matched the update in this transaction, so the step finds it.
    d.executeStep();
    const std::string doc = d.getColumn("document_id").getString();
    d.reset();
    refresh_status(tx.db(), doc);
    touch_document(tx.db(), doc, now);
    index_document(tx.db(), doc);
  }
  tx.commit();
  return changed;
}

// Only the error is set. The segment stays pending, so its document stays ingesting, and
// retry_segment or remove_failed_segment can act on it later.
void EditorialStore::fail_transcription(const std::string& segment_id, const std::string& reason) {
  auto tx = db_.transaction();
  SQLite::Statement q(tx.db(),
                      "UPDATE editorial_segments SET error = :e, updated_at = :now WHERE id = :id AND "
                      "status = 'pending'");
  q.bind(":e", reason);
  q.bind(":now", now_iso());
  q.bind(":id", segment_id);
  q.exec();
  tx.commit();
}

std::vector<EditorialDocumentRecord> EditorialStore::documents(std::optional<DocumentStatus> status) {
  auto conn = db_.reader();  // polled by every open documents list
  SQLite::Statement q(conn.handle(), std::string("SELECT ") + kDocumentColumns +
                                         " FROM editorial_documents d WHERE (:s IS NULL OR d.status = :s) "
                                         "ORDER BY d.created_at DESC, d.name");
  if (status)
    q.bind(":s", std::string(to_text(*status)));
  else
    q.bind(":s");
  std::vector<EditorialDocumentRecord> out;
  while (q.executeStep()) out.push_back(read_document(q));
  return out;
}

std::optional<EditorialDocumentRecord> EditorialStore::document(const std::string& id) {
  // The full record with the merged lines, read on the shared connection under its lock.
  auto lock = db_.lock();
  return document_by_id(db_.handle(), kDocumentWithLines, id);
}

std::optional<EditorialDocumentRecord> EditorialStore::document_summary(const std::string& id) {
  auto conn = db_.reader();  // polled by every open document page
  return document_by_id(conn.handle(), kDocumentColumns, id);
}

std::optional<EditorialDocumentRecord> EditorialStore::document_files(const std::string& id) {
  auto conn = db_.reader();
  return document_by_id(conn.handle(), kDocumentFileColumns, id);
}

std::vector<EditorialSegmentRecord> EditorialStore::segments(const std::string& document_id) {
  auto lock = db_.lock();
  // Full records with their lines, in index order.
  SQLite::Statement q(db_.handle(), "SELECT " + kSegmentColumns +
                                        " FROM editorial_segments WHERE document_id = :d ORDER BY segment_index");
  q.bind(":d", document_id);
  std::vector<EditorialSegmentRecord> out;
  while (q.executeStep()) out.push_back(read_segment(q));
  return out;
}

std::optional<EditorialSegmentRecord> EditorialStore::segment(const std::string& id) {
  auto lock = db_.lock();
  SQLite::Statement q(db_.handle(),
                      "SELECT " + kSegmentColumns + " FROM editorial_segments WHERE id = :id");
  q.bind(":id", id);
  if (!q.executeStep()) return std::nullopt;
  return read_segment(q);
}

// State only: the lines read as an empty list.
std::optional<EditorialSegmentRecord> EditorialStore::segment_state(const std::string& id) {
  auto lock = db_.lock();
  SQLite::Statement q(db_.handle(), "SELECT " + kSegmentStateColumns + " FROM editorial_segments WHERE id = :id");
  q.bind(":id", id);
  if (!q.executeStep()) return std::nullopt;
  return read_segment(q);
}

bool EditorialStore::apply_hold(const std::string& segment_id, const editorial::SegmentHold& before,
                                const editorial::SegmentHold& after, const std::optional<json>& lines) {
  auto tx = db_.transaction();
  const std::string now = now_iso();
  // A compare-and-set: the row changes only while its status, claimed_by and reviewed_by still
  // equal `before`. IS makes two NULLs equal. New lines are taken only while the document is
  // ingesting or in review; a hold change without lines passes in any document state. COALESCE
  // keeps the stored lines when :lines is NULL. Example: two editors claim the same unclaimed
  // segment with claimed_by NULL in `before`; the first write makes claimed_by non-NULL, so the
  // second matches no row and gets false.
  SQLite::Statement q(tx.db(),
                      "UPDATE editorial_segments SET status = :to, claimed_by = :cb, reviewed_by = :rb, "
                      "transcript_json = COALESCE(:lines, transcript_json), updated_at = :now "
                      "WHERE id = :id AND status = :from AND claimed_by IS :cb0 AND reviewed_by IS :rb0 AND "
                      "(:lines IS NULL OR (SELECT d.status FROM editorial_documents d WHERE d.id = document_id) "
                      "IN ('ingesting', 'review'))");
  q.bind(":to", std::string(to_text(after.status)));
  bind_optional(q, ":cb", after.claimed_by);
  bind_optional(q, ":rb", after.reviewed_by);
  if (lines)
    q.bind(":lines", lines->dump());
  else
    q.bind(":lines");
  q.bind(":now", now);
  q.bind(":id", segment_id);
  q.bind(":from", std::string(to_text(before.status)));
  bind_optional(q, ":cb0", before.claimed_by);
  bind_optional(q, ":rb0", before.reviewed_by);
  const bool changed = q.exec() == 1;
  if (changed) {
    SQLite::Statement d(tx.db(),
                        "UPDATE editorial_documents SET updated_at = :now WHERE id = "
                        "(SELECT document_id FROM editorial_segments WHERE id = :id)");
    d.bind(":now", now);
    d.bind(":id", segment_id);
    d.exec();
    // Only this segment's lines are reindexed.
    if (lines) index_segment_lines(tx.db(), segment_id, *lines);
  }
  tx.commit();
  return changed;
}

EditorialStore::MergeStart EditorialStore::begin_merge(const std::string& document_id) {
  auto tx = db_.transaction();
  // Starts only from review, with at least one segment and every segment reviewed.
  SQLite::Statement q(tx.db(),
                      "UPDATE editorial_documents SET status = 'merging', updated_at = :now WHERE id = :id AND "
                      "status = 'review' AND EXISTS (SELECT 1 FROM editorial_segments s WHERE "
                      "s.document_id = :id) AND NOT EXISTS (SELECT 1 FROM editorial_segments s WHERE "
                      "s.document_id = :id AND s.status <> 'reviewed')");
  q.bind(":now", now_iso());
  q.bind(":id", document_id);
  if (q.exec() == 1) {
    tx.commit();
    return MergeStart::Started;
  }
  SQLite::Statement s(tx.db(), "SELECT status FROM editorial_documents WHERE id = :id");
  s.bind(":id", document_id);
  // Each path that does not start returns without commit, so the transaction rolls back, though it
  // changed nothing.
  if (!s.executeStep()) return MergeStart::Missing;
  const auto status = from_text<DocumentStatus>(s.getColumn("status").getString());
  if (status == DocumentStatus::Merging) return MergeStart::Running;
  // Unknown status text reads as nullopt and gives NotReady, as do ingesting and review.
  return status == DocumentStatus::Complete ? MergeStart::Complete : MergeStart::NotReady;
}

void EditorialStore::finish_merge(const std::string& document_id, const json& merged, const json& exports,
                                  const json& captions) {
  auto tx = db_.transaction();
  const std::string now = now_iso();
  // Stored only while the document is still merging, so the result of an aborted or recovered
  // merge is dropped silently.
  SQLite::Statement q(tx.db(),
                      "UPDATE editorial_documents SET status = 'complete', completed_at = :now, "
                      "updated_at = :now, merged_json = :m, exports_json = :e, captions_json = :c "
                      "WHERE id = :id AND status = 'merging'");
  q.bind(":now", now);
  q.bind(":m", merged.dump());
  q.bind(":e", exports.dump());
  q.bind(":c", captions.dump());
  q.bind(":id", document_id);
  if (q.exec() == 1) index_document(tx.db(), document_id);
  tx.commit();
}

void EditorialStore::abort_merge(const std::string& document_id) {
  auto tx = db_.transaction();
  // Returns to complete when an earlier merge had completed, and to review otherwise.
  SQLite::Statement q(tx.db(),
                      "UPDATE editorial_documents SET status = CASE WHEN completed_at IS NULL THEN "
                      "'review' ELSE 'complete' END, updated_at = :now WHERE id = :id AND status = 'merging'");
  q.bind(":now", now_iso());
  q.bind(":id", document_id);
  q.exec();
  tx.commit();
}

int EditorialStore::recover_merges() {
  auto tx = db_.transaction();
  // Ends every merge still marked merging, by the same rule as abort_merge, without touching
  // updated_at, and returns how many documents it changed.
  SQLite::Statement q(tx.db(),
                      "UPDATE editorial_documents SET status = CASE WHEN completed_at IS NULL THEN "
                      "'review' ELSE 'complete' END WHERE status = 'merging'");
  const int n = q.exec();
  tx.commit();
  return n;
}

namespace {

// Each segment's lines, as one statement.
void put_segment_lines(SQLite::Database& db, const std::vector<std::pair<std::string, std::string>>& segments,
                       const std::string& now) {
  SQLite::Statement q(db, "UPDATE editorial_segments SET transcript_json = :t, updated_at = :now WHERE id = :id");
  for (const auto& [id, lines] : segments) {
    // The text is not copied, so it must stay alive until exec, which it does here since the
    // caller's vector outlives the loop.
    q.bindNoCopy(":t", lines);  // megabytes, alive until the statement has run
    q.bind(":now", now);
    q.bind(":id", id);
    q.exec();
    q.reset();
  }
}

}  // namespace

bool EditorialStore::replace_merged(const std::string& document_id, const ImportedLines& lines,
                                    const DocumentPlacement& placed, const json& exports, const json& captions) {
  auto tx = db_.transaction();
  const std::string now = now_iso();
  // Only a complete document takes imported lines; for any other document false comes back and
  // nothing is written.
  SQLite::Statement q(tx.db(),
                      "UPDATE editorial_documents SET merged_json = :m, exports_json = :e, "
                      "captions_json = :c, updated_at = :now WHERE id = :id AND status = 'complete'");
  q.bindNoCopy(":m", lines.merged);
  q.bind(":e", exports.dump());
  q.bind(":c", captions.dump());
  q.bind(":now", now);
  q.bind(":id", document_id);
  // Returning before commit rolls back the transaction.
  if (q.exec() != 1) return false;
  // The shares were cut by where the segments lay; a segment come or gone since makes them wrong.
  const auto now_placed = document_placement(tx.db(), document_id);
  // Example: a segment added since `placed` was read makes the sizes differ, so false comes back
  // and the document update above rolls back.
  if (!(now_placed == placed) || lines.segments.size() != now_placed.parts.size()) return false;
  for (std::size_t k = 0; k < lines.segments.size(); ++k)
    if (lines.segments[k].first != now_placed.parts[k].segment_id) return false;
  put_segment_lines(tx.db(), lines.segments, now);
  index_document(tx.db(), document_id);
  tx.commit();
  return true;
}

// Sets captions in any document status; false only for an unknown document.
bool EditorialStore::set_captions(const std::string& document_id, const json& captions) {
  auto tx = db_.transaction();
  SQLite::Statement q(tx.db(), "UPDATE editorial_documents SET captions_json = :c, updated_at = :now WHERE id = :id");
  q.bind(":c", captions.dump());
  q.bind(":now", now_iso());
  q.bind(":id", document_id);
  const bool changed = q.exec() == 1;
  tx.commit();
  return changed;
}

// Restores a snapshot from stored_transcripts. The status is recomputed only for a merging or
// complete document: complete when the snapshot had a completed_at, review otherwise. An ingesting
// or review document keeps its status. The segments' lines and the index are restored only when
// the document row still exists.
void EditorialStore::put_back(const StoredTranscripts& before) {
  auto tx = db_.transaction();
  const std::string now = now_iso();
  SQLite::Statement q(tx.db(),
                      "UPDATE editorial_documents SET merged_json = :m, exports_json = :e, captions_json = :c, "
                      "completed_at = :ca, status = CASE WHEN status IN ('merging', 'complete') THEN CASE WHEN :ca "
                      "IS NULL THEN 'review' ELSE 'complete' END ELSE status END, updated_at = :now WHERE id = :id");
  bind_optional(q, ":m", before.merged);
  q.bind(":e", before.exports);
  q.bind(":c", before.captions);
  bind_optional(q, ":ca", before.completed_at);
  q.bind(":now", now);
  q.bind(":id", before.id);
  if (q.exec() == 1) {
    put_segment_lines(tx.db(), before.segments, now);
    index_document(tx.db(), before.id);
  }
  tx.commit();
}

void EditorialStore::set_video(const std::string& segment_id, VideoState state,
                               const std::optional<std::string>& path) {
  // Changes neither updated_at nor the search index.
  auto tx = db_.transaction();
  SQLite::Statement q(tx.db(), "UPDATE editorial_segments SET video_state = :s, video_path = :p WHERE id = :id");
  q.bind(":s", std::string(to_text(state)));
  bind_optional(q, ":p", path);
  q.bind(":id", segment_id);
  q.exec();
  tx.commit();
}

std::vector<EditorialSegmentRecord> EditorialStore::videos_in(VideoState state) {
  auto lock = db_.lock();
  // Segments with this video state, oldest first, with their lines left unread.
  SQLite::Statement q(db_.handle(), "SELECT " + kSegmentStateColumns +
                                        " FROM editorial_segments WHERE video_state = :s ORDER BY created_at");
  q.bind(":s", std::string(to_text(state)));
  std::vector<EditorialSegmentRecord> out;
  while (q.executeStep()) out.push_back(read_segment(q));
  return out;
}

}  // namespace quorvel
