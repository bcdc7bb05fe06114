#pragma once

#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "store/database.h"
#include "store/document_transcript.h"

namespace quorvel {

// The schema step of the transcript index: one row per transcript line of every
// editorial document, in the time of the whole recording, with two full-text indexes
// over its text: a stemmed one to search and a plain one whose vocabulary completes
// words. The rows go with their document.
inline constexpr const char* kSearchMigrationSql = R"sql(
CREATE TABLE search_lines (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL REFERENCES editorial_documents (id) ON DELETE CASCADE,
  segment_index INTEGER NOT NULL,
  speaker TEXT NOT NULL,
  start_time REAL NOT NULL,
  end_time REAL NOT NULL,
  text TEXT NOT NULL
);
CREATE INDEX search_lines_by_document ON search_lines (document_id, segment_index);
CREATE INDEX search_lines_by_speaker ON search_lines (speaker);
CREATE INDEX meetings_by_document ON meetings (document_id);
CREATE VIRTUAL TABLE search_fts USING fts5 (text, content = 'search_lines', content_rowid = 'id',
  tokenize = 'porter unicode61 remove_diacritics 2');
CREATE VIRTUAL TABLE search_words USING fts5 (text, content = 'search_lines', content_rowid = 'id',
  tokenize = 'unicode61 remove_diacritics 2', detail = 'none');
CREATE VIRTUAL TABLE search_vocabulary USING fts5vocab (search_words, 'row');
-- Counts every change of the index, so a remembered answer is known to be current.
CREATE TABLE search_state (generation INTEGER NOT NULL);
INSERT INTO search_state (generation) VALUES (0);
-- A document's lines go with it by the foreign key; its going is a change of the index too.
CREATE TRIGGER search_document_removed AFTER DELETE ON editorial_documents BEGIN
  UPDATE search_state SET generation = generation + 1;
END;
)sql";

// The triggers that keep the full-text indexes in step with `search_lines`; a whole
// rebuild lifts them and rebuilds the indexes at once instead.
inline constexpr const char* kSearchTriggersSql = R"sql(
CREATE TRIGGER search_lines_added AFTER INSERT ON search_lines BEGIN
  INSERT INTO search_fts (rowid, text) VALUES (new.id, new.text);
  INSERT INTO search_words (rowid, text) VALUES (new.id, new.text);
END;
CREATE TRIGGER search_lines_removed AFTER DELETE ON search_lines BEGIN
  INSERT INTO search_fts (search_fts, rowid, text) VALUES ('delete', old.id, old.text);
  INSERT INTO search_words (search_words, rowid, text) VALUES ('delete', old.id, old.text);
END;
)sql";

// A line whose text changes keeps its row: the full-text indexes swap the old text for
// the new one under the same id.
inline constexpr const char* kSearchLineRetoldTriggerSql = R"sql(
CREATE TRIGGER search_lines_retold AFTER UPDATE OF text ON search_lines WHEN old.text IS NOT new.text BEGIN
  INSERT INTO search_fts (search_fts, rowid, text) VALUES ('delete', old.id, old.text);
  INSERT INTO search_words (search_words, rowid, text) VALUES ('delete', old.id, old.text);
  INSERT INTO search_fts (rowid, text) VALUES (new.id, new.text);
  INSERT INTO search_words (rowid, text) VALUES (new.id, new.text);
END;
)sql";

// An edit of a few lines changes the index without a new generation: it counts in
// `edits` instead, and the texts of the lines it touched (before and after) are kept,
// numbered by that count, in a full-text index of their own that tokenizes as the
// searched one does. A remembered answer then stays current across edits whose texts
// hold none of its words, as long as the index's totals, on which every score depends,
// did not change either.
inline constexpr const char* kSearchEditsMigrationSql = R"sql(
ALTER TABLE search_state ADD COLUMN edits INTEGER NOT NULL DEFAULT 0;
CREATE VIRTUAL TABLE search_edits USING fts5 (text, content = '',
  tokenize = 'porter unicode61 remove_diacritics 2');
)sql";

// What a hit may show and who may see it come from the document and its linked meeting:
// the archive sees only documents of published, public meetings, and the meeting's body
// and start are the hit's category and date. A change of any of them is a change of the
// index, advanced in the statement that makes it.
inline constexpr const char* kSearchMeetingsMigrationSql = R"sql(
CREATE TRIGGER search_meeting_added AFTER INSERT ON meetings WHEN new.document_id IS NOT NULL BEGIN
  UPDATE search_state SET generation = generation + 1;
END;
CREATE TRIGGER search_meeting_removed AFTER DELETE ON meetings WHEN old.document_id IS NOT NULL BEGIN
  UPDATE search_state SET generation = generation + 1;
END;
CREATE TRIGGER search_meeting_changed
  AFTER UPDATE OF status, is_public, body_name, scheduled_start, document_id ON meetings
  WHEN (old.document_id IS NOT NULL OR new.document_id IS NOT NULL)
    AND (old.status IS NOT new.status OR old.is_public IS NOT new.is_public OR old.body_name IS NOT new.body_name
      OR old.scheduled_start IS NOT new.scheduled_start OR old.document_id IS NOT new.document_id) BEGIN
  UPDATE search_state SET generation = generation + 1;
END;
CREATE TRIGGER search_document_renamed AFTER UPDATE OF name, created_at ON editorial_documents
  WHEN old.name IS NOT new.name OR old.created_at IS NOT new.created_at BEGIN
  UPDATE search_state SET generation = generation + 1;
END;
)sql";

// The archive names a hit's document by its meeting's title: a new title is a change of
// what a search shows, too.
inline constexpr const char* kSearchMeetingTitleMigrationSql = R"sql(
CREATE TRIGGER search_meeting_retitled AFTER UPDATE OF title ON meetings
  WHEN new.document_id IS NOT NULL AND old.title IS NOT new.title BEGIN
  UPDATE search_state SET generation = generation + 1;
END;
)sql";

// Replaces the document's lines in the index with its transcript as stored now: the
// merged one once there is one, else its segments' lines placed as a merge would place
// them. Runs on the caller's connection, inside the caller's transaction. Returns the
// number of lines indexed.
std::int64_t index_document(SQLite::Database& db, const std::string& document_id);

// The same for one segment whose lines changed and nothing else (an editor's save): only
// its own lines are replaced, unless a merged transcript speaks for the document. `lines`
// are the segment's lines as just stored, so they need not be read back.
void index_segment_lines(SQLite::Database& db, const std::string& segment_id, const nlohmann::json& lines);

struct SearchFilter {
  std::optional<std::string> speaker, document_id, date_from, date_to, category;
  // The archive's search: only documents of published meetings, `category` then
  // naming the meeting's governing body.
  bool published_only = false;
  int limit = 50, offset = 0;
};

struct SearchHitRecord {
  std::string document_id, document_name;
  std::optional<std::string> meeting_title;  // of the meeting linked to the document, where one is
  std::optional<std::string> category;
  int segment_index = 0;
  std::string text, speaker;
  double start = 0, end = 0;
};

struct SearchPage {
  std::vector<SearchHitRecord> hits;
  std::int64_t total = 0;
};

// A query's lines, best first, and how many match in all: every one of them, or only as
// many as its first pages need.
struct RankedLines {
  std::vector<std::int64_t> ids;
  std::int64_t total = 0;
  bool covers(std::size_t upto) const { return ids.size() >= upto || static_cast<std::int64_t>(ids.size()) >= total; }
};

class SearchStore {
 public:
  // Searches read on connections of their own, so that many run at once beside the
  // writers (each sees the last committed state); an in-memory database has only one.
  explicit SearchStore(Database& db, int readers = 4);
  ~SearchStore();

  // `match` is a full-text expression built from quoted terms; empty matches nothing.
  SearchPage search(const std::string& match, const SearchFilter& filter);
  // Distinct speakers of the indexed lines, of one document when given, by name.
  std::vector<std::string> speakers(const std::optional<std::string>& document_id);
  // Indexed words beginning with `prefix`, the most widely used first.
  std::vector<std::string> words_starting(const std::string& prefix, int most);
  // Rebuilds the whole index from the stored transcripts in one transaction.
  std::int64_t reindex();
  // Whether documents have transcript lines the index does not hold yet (a database
  // made before the index existed).
  bool needs_first_build();

 private:
  class Reader;
  Reader read();
  Database& db_;
  std::mutex pool_mutex_;
  std::condition_variable pool_free_;
  std::vector<std::unique_ptr<SQLite::Database>> pool_;
  using Ranking = std::shared_ptr<const RankedLines>;
  // What a remembered answer was read at: the generation, the count of edits, and the
  // index's row and token totals.
  struct IndexState {
    std::int64_t generation = -1, edits = 0;
    std::string totals;
    bool same(const IndexState& o) const { return generation == o.generation && edits == o.edits; }
    bool operator<(const IndexState& o) const {
      return generation != o.generation ? generation < o.generation : edits < o.edits;
    }
  };
  IndexState index_state(SQLite::Database& conn);
  // Brings what is remembered to `now`, a later state read on `conn`: everything goes
  // when the generation or the totals changed, else the answers of queries whose words
  // some edit since touched. Holds cache_mutex_.
  void settle(SQLite::Database& conn, const IndexState& now);
  // The matching lines of a query, best first, as far as `upto` at least, read once per
  // index state: a common word's ranking is most of a search's cost, and each further
  // page of it then only reads its own rows. Queries asked at once share one reading.
  Ranking ranking(SQLite::Database& conn, const IndexState& state, const std::string& match,
                  const SearchFilter& filter, std::size_t upto);
  std::mutex cache_mutex_;
  IndexState cache_state_;
  std::size_t cached_ids_ = 0;
  struct Remembered {
    std::shared_future<Ranking> ranking;
    std::uint64_t serial = 0;  // which reading put it here
  };
  std::uint64_t readings_ = 0;
  std::map<std::string, Remembered> rankings_;
  // Recent pages by query, filter and place, of the same state.
  std::map<std::string, SearchPage> pages_;
};

}  // namespace quorvel
