#include "store/search_store.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <span>
#include <tuple>

#include <SQLiteCpp/Statement.h>

#include <nlohmann/json.hpp>

#include "editorial/overlap_merge.h"
#include "search/query.h"
#include "store/document_transcript.h"
#include "store/nullable.h"

namespace quorvel {
namespace {

using json = nlohmann::json;

std::string text_of(const json& line, const char* key) {
  const auto it = line.find(key);
  return it != line.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double number_of(const json& line, const char* key, double fallback) {
  const auto it = line.find(key);
  return it != line.end() && it->is_number() && std::isfinite(it->get<double>()) ? it->get<double>() : fallback;
}

// One row of the index, as its columns hold it.
struct IndexedLine {
  int segment_index = 0;
  std::string speaker;
  double start = 0, end = 0;
  std::string text;
  bool operator==(const IndexedLine&) const = default;
};

// A row of the index with its id, the columns found by name once per statement.
class IndexedLineReader {
 public:
  explicit IndexedLineReader(const SQLite::Statement& q)
      : id_(q.getColumnIndex("id")),
        segment_index_(q.getColumnIndex("segment_index")),
        speaker_(q.getColumnIndex("speaker")),
        start_(q.getColumnIndex("start_time")),
        end_(q.getColumnIndex("end_time")),
        text_(q.getColumnIndex("text")) {}

  std::pair<std::int64_t, IndexedLine> operator()(const SQLite::Statement& q) const {
    return {q.getColumn(id_).getInt64(),
            {q.getColumn(segment_index_).getInt(), q.getColumn(speaker_).getString(), q.getColumn(start_).getDouble(),
             q.getColumn(end_).getDouble(), q.getColumn(text_).getString()}};
  }

 private:
  int id_, segment_index_, speaker_, start_, end_, text_;
};

// Texts logged for one edit at most; an edit that touches more lines than this (a whole
// new transcript) starts a new generation instead.
constexpr std::size_t kMostLoggedTexts = 2000;
// The log of edited texts is emptied, with a new generation, each time its numbering
// passes a multiple of this.
constexpr std::int64_t kEditsLogSpan = 50000;

// Makes the index's rows of the document (of one segment with `only`) equal to `lines`,
// in their order, touching only the rows that differ: the rows before the first and
// after the last difference stay as they are, the ones between are rewritten in place
// and the surplus removed or added. With `log`, the texts of every touched row, as it
// was and as it is, go to the edits log; without, nothing is logged (a whole rebuild
// starts a new generation of its own).
void update_rows(SQLite::Database& db, const std::string& document_id, std::optional<int> only,
                 const std::vector<IndexedLine>& lines, bool log) {
  std::vector<std::pair<std::int64_t, IndexedLine>> rows;
  {
    SQLite::Statement q(db,
                        "SELECT id, segment_index, speaker, start_time, end_time, text FROM search_lines "
                        "WHERE document_id = :d AND (:i IS NULL OR segment_index = :i) ORDER BY id");
    q.bind(":d", document_id);
    bind_optional(q, ":i", only);
    const IndexedLineReader read(q);
    while (q.executeStep()) rows.push_back(read(q));
  }
  const std::size_t n = rows.size(), m = lines.size();
  std::size_t head = 0, tail = 0;
  while (head < n && head < m && rows[head].second == lines[head]) ++head;
  while (tail < n - head && tail < m - head && rows[n - 1 - tail].second == lines[m - 1 - tail]) ++tail;
  if (head == n && head == m) return;  // nothing changed

  std::vector<const std::string*> touched;
  auto touch = [&](const std::string& text) {
    if (log && (touched.empty() || *touched.back() != text)) touched.push_back(&text);
  };
  const std::size_t old_end = n - tail, new_end = m - tail;
  const std::size_t paired = std::min(old_end - head, new_end - head);
  // Each of these is one statement: the full-text indexes write out what they hold at the
  // end of every statement that changed them, so a statement a row costs them a pass per row.
  {
    json changed = json::array();
    for (std::size_t k = head; k < head + paired; ++k) {
      const auto& [id, was] = rows[k];
      const auto& now = lines[k];
      if (was == now) continue;
      touch(was.text);
      touch(now.text);
      changed.push_back({id, now.segment_index, now.speaker, now.start, now.end, now.text});
    }
    if (!changed.empty()) {
      SQLite::Statement set(db,
                            "UPDATE search_lines SET segment_index = json_extract(j.value, '$[1]'), "
                            "speaker = json_extract(j.value, '$[2]'), start_time = json_extract(j.value, '$[3]'), "
                            "end_time = json_extract(j.value, '$[4]'), text = json_extract(j.value, '$[5]') "
                            "FROM json_each(:rows) j WHERE search_lines.id = json_extract(j.value, '$[0]')");
      set.bind(":rows", changed.dump());
      set.exec();
    }
  }
  if (old_end - head > paired) {
    json gone = json::array();
    for (std::size_t k = head + paired; k < old_end; ++k) {
      touch(rows[k].second.text);
      gone.push_back(rows[k].first);
    }
    SQLite::Statement del(db, "DELETE FROM search_lines WHERE id IN (SELECT value FROM json_each(:ids))");
    del.bind(":ids", gone.dump());
    del.exec();
  }
  if (new_end - head > paired) {
    json added = json::array();
    for (std::size_t k = head + paired; k < new_end; ++k) {
      const auto& now = lines[k];
      touch(now.text);
      added.push_back({now.segment_index, now.speaker, now.start, now.end, now.text});
    }
    SQLite::Statement add(db,
                          "INSERT INTO search_lines (document_id, segment_index, speaker, start_time, end_time, text) "
                          "SELECT :d, json_extract(value, '$[0]'), json_extract(value, '$[1]'), "
                          "json_extract(value, '$[2]'), json_extract(value, '$[3]'), json_extract(value, '$[4]') "
                          "FROM json_each(:rows) ORDER BY key");
    add.bind(":d", document_id);
    add.bind(":rows", added.dump());
    add.exec();
  }
  if (!log) return;
  if (touched.size() > kMostLoggedTexts) {
    db.exec("UPDATE search_state SET generation = generation + 1");
    return;
  }
  const std::int64_t before = db.execAndGet("SELECT edits FROM search_state").getInt64();
  std::int64_t count = before;
  json texts = json::array();
  for (const auto* text : touched) texts.push_back(*text);
  SQLite::Statement note(db,
                         "INSERT INTO search_edits (rowid, text) SELECT :n + key + 1, value FROM json_each(:t) "
                         "ORDER BY key");
  note.bind(":n", before);
  note.bind(":t", texts.dump());
  note.exec();
  count += static_cast<std::int64_t>(touched.size());
  SQLite::Statement up(db, "UPDATE search_state SET edits = :n");
  up.bind(":n", count);
  up.exec();
  if (before / kEditsLogSpan != count / kEditsLogSpan)
    db.exec(
        "INSERT INTO search_edits (search_edits) VALUES ('delete-all'); "
        "UPDATE search_state SET generation = generation + 1");
}

// One segment's rows, its lines placed as merge_segments places them (the k-th segment, at
// `offset`) but read where they are rather than copied into a merged transcript.
std::vector<IndexedLine> segment_rows(const json& lines, std::size_t k, int index, double offset, double overlap) {
  std::vector<std::pair<double, IndexedLine>> placed;  // the merge's order, the row
  if (!lines.is_array()) return {};
  for (const auto& l : lines) {
    if (!l.is_object() || editorial::heard_before(k, l, overlap)) continue;
    std::string text = text_of(l, "text");
    if (text.empty()) continue;
    auto moved = [&](const char* key) -> std::optional<double> {
      const auto it = l.find(key);
      if (it == l.end() || !it->is_number()) return std::nullopt;
      return editorial::recording_time(it->get<double>(), offset);
    };
    const auto from = moved("start"), to = moved("end");
    const double start = from && std::isfinite(*from) ? *from : 0;
    const double end = to && std::isfinite(*to) ? *to : start;
    placed.push_back({from.value_or(0.0), {index, text_of(l, "speaker"), start, end, std::move(text)}});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<IndexedLine> rows;
  rows.reserve(placed.size());
  for (auto& p : placed) rows.push_back(std::move(p.second));
  return rows;
}

// A saved segment's rows, from the lines just stored, placed where the merge places them
// without reading or merging the other segments' lines; nothing while a merged transcript
// speaks for the document.
std::int64_t write_segment_lines(SQLite::Database& db, const std::string& document_id, int index,
                                 const json& lines) {
  SQLite::Statement doc(db, "SELECT merged_json IS NOT NULL AS merged FROM editorial_documents WHERE id = :d");
  doc.bind(":d", document_id);
  if (!doc.executeStep() || doc.getColumn("merged").getInt() != 0) return 0;
  doc.reset();
  const auto parts = document_parts(db, document_id);
  std::vector<IndexedLine> rows;
  for (std::size_t k = 0; k < parts.size(); ++k)
    if (parts[k].segment_index == index) rows = segment_rows(lines, k, index, parts[k].offset, editorial_overlap(db));
  update_rows(db, document_id, index, rows, true);
  return static_cast<std::int64_t>(rows.size());
}

// Brings the document's lines in the index to its transcript in recording time.
std::int64_t write_document_lines(SQLite::Database& db, const std::string& document_id, bool log = true) {
  const auto transcript = recording_transcript(db, document_id, TranscriptOf::Record, TimedWords::Left);
  if (!transcript) return 0;
  const auto& segments = transcript->parts;
  std::vector<double> offsets;
  for (const auto& s : segments) offsets.push_back(s.offset);
  const double overlap = editorial_overlap(db);
  std::vector<IndexedLine> rows;
  for (const auto& l : transcript->lines) {
    if (!l.is_object()) continue;
    std::string text = text_of(l, "text");
    if (text.empty()) continue;
    const double start = number_of(l, "start", 0), end = number_of(l, "end", start);
    // The segment that holds the line, as an imported document's lines are shared out.
    const int index =
        segments.empty() ? 0 : segments[editorial::segment_holding(start, end, offsets, overlap)].segment_index;
    rows.push_back({index, text_of(l, "speaker"), start, end, std::move(text)});
  }
  update_rows(db, document_id, std::nullopt, rows, log);
  return static_cast<std::int64_t>(rows.size());
}

}  // namespace

std::int64_t index_document(SQLite::Database& db, const std::string& document_id) {
  return write_document_lines(db, document_id);
}

void index_segment_lines(SQLite::Database& db, const std::string& segment_id, const json& lines) {
  SQLite::Statement q(db, "SELECT document_id, segment_index FROM editorial_segments WHERE id = :id");
  q.bind(":id", segment_id);
  if (!q.executeStep()) return;
  const std::string doc = q.getColumn("document_id").getString();
  const int index = q.getColumn("segment_index").getInt();
  q.reset();
  write_segment_lines(db, doc, index, lines);
}

namespace {

// The documents with what the filters read of them: the linked meeting's governing body
// as the category, and its start date (UTC) or else the document's creation date; and the
// meeting's title, which the archive names a hit's document by.
constexpr const char* kDocumentsWithMeetings = R"sql(
WITH linked AS MATERIALIZED (
  SELECT d.id, d.name, d.created_at,
    (SELECT m.id FROM meetings m WHERE m.document_id = d.id
       AND (:published = 0 OR (m.status = 'published' AND m.is_public = 1))
     ORDER BY m.created_at, m.rowid LIMIT 1) AS meeting_id
  FROM editorial_documents d),
docs AS MATERIALIZED (
  SELECT l.id, l.name, NULLIF(TRIM(m.title), '') AS meeting_title, NULLIF(TRIM(m.body_name), '') AS category,
    COALESCE(strftime('%Y-%m-%d', m.scheduled_start), substr(l.created_at, 1, 10)) AS day
  FROM linked l LEFT JOIN meetings m ON m.id = l.meeting_id
  WHERE :published = 0 OR l.meeting_id IS NOT NULL)
)sql";

constexpr const char* kMatchWhere = R"sql(
FROM search_fts JOIN search_lines l ON l.id = search_fts.rowid JOIN docs ON docs.id = l.document_id
WHERE search_fts MATCH :match
  AND (:speaker IS NULL OR l.speaker = :speaker)
  AND (:document IS NULL OR l.document_id = :document)
  AND (:date_from IS NULL OR docs.day >= :date_from)
  AND (:date_to IS NULL OR docs.day <= :date_to)
  AND (:category IS NULL OR docs.category = :category)
)sql";

// The filters on the lines themselves, for queries that need nothing of the documents.
constexpr const char* kLineMatchWhere = R"sql(
FROM search_fts JOIN search_lines l ON l.id = search_fts.rowid
WHERE search_fts MATCH :match
  AND (:speaker IS NULL OR l.speaker = :speaker)
  AND (:document IS NULL OR l.document_id = :document)
)sql";

// Binds the parameters the statement has; the lighter statements leave some out.
void bind_filter(SQLite::Statement& q, const std::string& match, const SearchFilter& f) {
  auto has = [&q](const char* name) { return q.getIndex(name) > 0; };
  auto opt = [&](const char* name, const std::optional<std::string>& v) {
    if (!has(name)) return;
    if (v)
      q.bind(name, *v);
    else
      q.bind(name);
  };
  if (has(":published")) q.bind(":published", f.published_only ? 1 : 0);
  q.bind(":match", match);
  opt(":speaker", f.speaker);
  opt(":document", f.document_id);
  opt(":date_from", f.date_from);
  opt(":date_to", f.date_to);
  opt(":category", f.category);
}

}  // namespace

// A connection lent for one read: a pooled reader, or the shared connection under its lock.
class SearchStore::Reader {
 public:
  Reader(SearchStore& owner, std::unique_ptr<SQLite::Database> conn) : owner_(owner), conn_(std::move(conn)) {
    if (!conn_) lock_ = owner_.db_.lock();
    // One snapshot for the count and the page.
    handle().exec("BEGIN");
  }
  ~Reader() {
    try {
      handle().exec("COMMIT");
    } catch (...) {
    }
    if (conn_) {
      std::lock_guard g(owner_.pool_mutex_);
      owner_.pool_.push_back(std::move(conn_));
      owner_.pool_free_.notify_one();
    }
  }
  Reader(Reader&&) = delete;
  SQLite::Database& handle() { return conn_ ? *conn_ : owner_.db_.handle(); }

 private:
  SearchStore& owner_;
  std::unique_ptr<SQLite::Database> conn_;
  std::unique_lock<std::recursive_mutex> lock_;
};

SearchStore::SearchStore(Database& db, int readers) : db_(db) {
  const std::string file = db_.handle().getFilename();
  if (file.empty()) return;
  for (int i = 0; i < readers; ++i) {
    auto c = std::make_unique<SQLite::Database>(file, SQLite::OPEN_READONLY | SQLite::OPEN_FULLMUTEX, 5000);
    pool_.push_back(std::move(c));
  }
}

SearchStore::~SearchStore() = default;

SearchStore::Reader SearchStore::read() {
  std::unique_lock g(pool_mutex_);
  if (pool_.empty() && db_.handle().getFilename().empty()) return Reader(*this, nullptr);
  pool_free_.wait(g, [&] { return !pool_.empty(); });
  auto c = std::move(pool_.back());
  pool_.pop_back();
  g.unlock();
  return Reader(*this, std::move(c));
}

namespace {

// Rankings kept at once, in line ids (8 bytes each): 32 MB.
constexpr std::size_t kMaxCachedIds = 4'000'000;

// Every matching line, in the order of the hits.
RankedLines rank_lines(SQLite::Database& conn, const std::string& match, const SearchFilter& f) {
  // Every indexed line belongs to a document, so without filters on the documents the
  // ranking needs none of them.
  const bool by_document = f.published_only || f.date_from || f.date_to || f.category;
  const std::string sql = (by_document ? std::string(kDocumentsWithMeetings) + "SELECT l.id" + kMatchWhere
                                       : std::string("SELECT l.id") + kLineMatchWhere) +
                          "ORDER BY search_fts.rank, l.start_time, l.id";
  SQLite::Statement q(conn, sql);
  bind_filter(q, match, f);
  RankedLines out;
  const int id = q.getColumnIndex("id");
  while (q.executeStep()) out.ids.push_back(q.getColumn(id).getInt64());
  out.total = static_cast<std::int64_t>(out.ids.size());
  return out;
}

// Pages this far into a query without filters are read from its head alone.
constexpr std::size_t kHeadLines = 200;

bool unfiltered(const SearchFilter& f) {
  return !f.published_only && !f.speaker && !f.document_id && !f.date_from && !f.date_to && !f.category;
}

// The first lines of the ranking of a query without filters, at least `upto` of them:
// the index orders its best scores itself, and only those lines are looked up for the
// time that orders lines of equal score. Lines scoring as the last one read might go
// on past it, so they are left out. Nothing when that leaves too few.
std::optional<RankedLines> head_lines(SQLite::Database& conn, const std::string& match, std::size_t upto) {
  for (std::size_t fetch = upto + 64; fetch <= 16 * (upto + 64); fetch *= 4) {
    std::vector<std::pair<double, std::int64_t>> best;  // score, line
    {
      SQLite::Statement q(conn,
                          "SELECT rowid AS line, rank AS score FROM search_fts WHERE search_fts MATCH :match "
                          "ORDER BY rank LIMIT :n");
      q.bind(":match", match);
      q.bind(":n", static_cast<std::int64_t>(fetch));
      const int line = q.getColumnIndex("line"), score = q.getColumnIndex("score");
      while (q.executeStep()) best.emplace_back(q.getColumn(score).getDouble(), q.getColumn(line).getInt64());
    }
    const bool all = best.size() < fetch;
    std::size_t sure = best.size();
    if (!all)
      while (sure > 0 && best[sure - 1].first == best.back().first) --sure;
    if (sure < upto && !all) continue;
    best.resize(sure);
    std::map<std::int64_t, double> start;
    {
      json list = json::array();
      for (const auto& b : best) list.push_back(b.second);
      SQLite::Statement q(conn,
                          "SELECT l.id, l.start_time FROM json_each(:ids) j JOIN search_lines l ON l.id = j.value");
      q.bind(":ids", list.dump());
      const int id = q.getColumnIndex("id"), start_time = q.getColumnIndex("start_time");
      while (q.executeStep()) start[q.getColumn(id).getInt64()] = q.getColumn(start_time).getDouble();
    }
    if (start.size() != best.size()) return std::nullopt;  // the full reading decides
    std::sort(best.begin(), best.end(), [&](const auto& a, const auto& b) {
      return std::tuple(a.first, start[a.second], a.second) < std::tuple(b.first, start[b.second], b.second);
    });
    RankedLines out;
    for (const auto& b : best) out.ids.push_back(b.second);
    if (all) {
      out.total = static_cast<std::int64_t>(out.ids.size());
    } else {
      SQLite::Statement q(conn, "SELECT count(*) AS total FROM search_fts WHERE search_fts MATCH :match");
      q.bind(":match", match);
      q.executeStep();
      out.total = q.getColumn("total").getInt64();
    }
    return out;
  }
  return std::nullopt;
}

// The ranking as far as `upto`, or the whole of it.
std::shared_ptr<const RankedLines> read_ranking(SQLite::Database& conn, const std::string& match, const SearchFilter& f,
                                                std::optional<std::size_t> upto) {
  if (upto && *upto <= kHeadLines && unfiltered(f))
    if (auto head = head_lines(conn, match, *upto)) return std::make_shared<const RankedLines>(std::move(*head));
  return std::make_shared<const RankedLines>(rank_lines(conn, match, f));
}

// A hit per row, the columns found by name once per statement.
class HitReader {
 public:
  explicit HitReader(const SQLite::Statement& q)
      : document_id_(q.getColumnIndex("document_id")),
        document_name_(q.getColumnIndex("name")),
        meeting_title_(q.getColumnIndex("meeting_title")),
        category_(q.getColumnIndex("category")),
        segment_index_(q.getColumnIndex("segment_index")),
        text_(q.getColumnIndex("text")),
        speaker_(q.getColumnIndex("speaker")),
        start_(q.getColumnIndex("start_time")),
        end_(q.getColumnIndex("end_time")) {}

  SearchHitRecord operator()(const SQLite::Statement& q) const {
    SearchHitRecord h;
    h.document_id = q.getColumn(document_id_).getString();
    h.document_name = q.getColumn(document_name_).getString();
    if (!q.getColumn(meeting_title_).isNull()) h.meeting_title = q.getColumn(meeting_title_).getString();
    if (!q.getColumn(category_).isNull()) h.category = q.getColumn(category_).getString();
    h.segment_index = q.getColumn(segment_index_).getInt();
    h.text = q.getColumn(text_).getString();
    h.speaker = q.getColumn(speaker_).getString();
    h.start = q.getColumn(start_).getDouble();
    h.end = q.getColumn(end_).getDouble();
    return h;
  }

 private:
  int document_id_, document_name_, meeting_title_, category_, segment_index_, text_, speaker_, start_, end_;
};

// The hits of the given lines, in the order given.
std::vector<SearchHitRecord> hits_of(SQLite::Database& conn, std::span<const std::int64_t> ids, const SearchFilter& f) {
  std::vector<SearchHitRecord> hits;
  if (ids.empty()) return hits;
  SQLite::Statement q(conn, std::string(kDocumentsWithMeetings) +
                                "SELECT l.document_id, docs.name, docs.meeting_title, docs.category, l.segment_index, "
                                "l.text, l.speaker, "
                                "l.start_time, l.end_time FROM json_each(:ids) j "
                                "JOIN search_lines l ON l.id = j.value JOIN docs ON docs.id = l.document_id "
                                "ORDER BY j.key");
  json list = json::array();
  for (const auto id : ids) list.push_back(id);
  q.bind(":ids", list.dump());
  q.bind(":published", f.published_only ? 1 : 0);
  const HitReader read(q);
  while (q.executeStep()) hits.push_back(read(q));
  return hits;
}

std::string filter_key(const std::string& match, const SearchFilter& f) {
  std::string key = match;
  for (const auto& v : {f.speaker, f.document_id, f.date_from, f.date_to, f.category})
    key += '\x1f' + (v ? "=" + *v : std::string());
  return key + '\x1f' + std::to_string(f.published_only);
}

}  // namespace

namespace {

// The query the key remembers an answer of (the key's first field).
std::string match_of(const std::string& key) { return key.substr(0, key.find('\x1f')); }

// Whether an edit after `since` touched a line holding any of the expression's phrases,
// as it was or as it is. A failed look-up counts as touched.
bool edited_since(SQLite::Database& conn, const std::string& match, std::int64_t since) {
  try {
    SQLite::Statement q(conn,
                        "SELECT EXISTS (SELECT 1 FROM search_edits WHERE search_edits MATCH :any AND rowid > :since) "
                        "AS touched");
    q.bind(":any", search::any_term_expression(match));
    q.bind(":since", since);
    return !q.executeStep() || q.getColumn("touched").getInt() != 0;
  } catch (const SQLite::Exception&) {
    return true;
  }
}

}  // namespace

SearchStore::IndexState SearchStore::index_state(SQLite::Database& conn) {
  // The row and token totals of the searched index are in its averages record (row 1 of
  // its data table); a score depends on nothing else beyond the line and the query's
  // own phrases.
  SQLite::Statement q(conn,
                      "SELECT generation, edits, (SELECT block FROM search_fts_data WHERE id = 1) AS totals "
                      "FROM search_state");
  IndexState s;
  if (q.executeStep()) {
    s.generation = q.getColumn("generation").getInt64();
    s.edits = q.getColumn("edits").getInt64();
    s.totals = q.getColumn("totals").getString();
  }
  return s;
}

void SearchStore::settle(SQLite::Database& conn, const IndexState& now) {
  if (cache_state_.generation < 0 || now.generation != cache_state_.generation || now.totals != cache_state_.totals) {
    rankings_.clear();
    pages_.clear();
    cached_ids_ = 0;
  } else if (now.edits != cache_state_.edits) {
    std::map<std::string, bool> touched;  // by query
    auto stale = [&](const std::string& key) {
      auto [it, fresh] = touched.try_emplace(match_of(key), false);
      if (fresh) it->second = edited_since(conn, it->first, cache_state_.edits);
      return it->second;
    };
    for (auto it = rankings_.begin(); it != rankings_.end();) {
      if (!stale(it->first)) {
        ++it;
        continue;
      }
      const auto& r = it->second.ranking;
      if (r.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        try {
          cached_ids_ -= std::min(cached_ids_, r.get()->ids.size());
        } catch (...) {
        }
      }
      it = rankings_.erase(it);
    }
    std::erase_if(pages_, [&](const auto& entry) { return stale(entry.first); });
  }
  cache_state_ = now;
}

SearchStore::Ranking SearchStore::ranking(SQLite::Database& conn, const IndexState& state, const std::string& match,
                                          const SearchFilter& f, std::size_t upto) {
  const std::string key = filter_key(match, f);
  std::uint64_t too_short = 0;  // a remembered head that does not reach this page
  for (;;) {
    std::promise<Ranking> reading;
    std::shared_future<Ranking> pending;
    std::uint64_t serial = 0;
    bool whole = false;
    {
      std::lock_guard g(cache_mutex_);
      // A reader whose snapshot another has already passed ranks for itself.
      if (!state.same(cache_state_)) return read_ranking(conn, match, f, upto);
      const auto it = rankings_.find(key);
      if (it != rankings_.end() && it->second.serial != too_short) {
        pending = it->second.ranking;
        serial = it->second.serial;
      } else {
        whole = too_short != 0;
        serial = ++readings_;
        rankings_.insert_or_assign(key, Remembered{reading.get_future().share(), serial});
      }
    }
    if (pending.valid()) {
      Ranking ranked = pending.get();
      if (ranked->covers(upto)) return ranked;
      too_short = serial;
      continue;
    }
    // Still remembered when no change since has touched its words.
    auto mine = [&] {
      const auto it = rankings_.find(key);
      return it != rankings_.end() && it->second.serial == serial;
    };
    try {
      Ranking ranked = read_ranking(conn, match, f, whole ? std::nullopt : std::optional<std::size_t>(upto));
      reading.set_value(ranked);
      std::lock_guard g(cache_mutex_);
      if (mine() && (cached_ids_ += ranked->ids.size()) > kMaxCachedIds) {
        rankings_.clear();
        cached_ids_ = 0;
      }
      return ranked;
    } catch (...) {
      reading.set_exception(std::current_exception());
      std::lock_guard g(cache_mutex_);
      if (mine()) rankings_.erase(key);
      throw;
    }
  }
}

SearchPage SearchStore::search(const std::string& match, const SearchFilter& f) {
  if (match.empty()) return {};
  auto reader = read();
  auto& conn = reader.handle();
  // Read in the same snapshot as the answer, so a remembered ranking of this state is
  // exactly what the query would give.
  const IndexState state = index_state(conn);
  const std::string key = filter_key(match, f) + '\x1f' + std::to_string(f.limit) + '\x1f' + std::to_string(f.offset);
  {
    std::lock_guard g(cache_mutex_);
    if (cache_state_ < state || cache_state_.generation < 0) settle(conn, state);
    if (state.same(cache_state_)) {
      if (const auto it = pages_.find(key); it != pages_.end()) return it->second;
    }
  }
  const auto from = static_cast<std::size_t>(f.offset);
  const Ranking ranked = ranking(conn, state, match, f, from + static_cast<std::size_t>(std::max(f.limit, 0)));
  SearchPage page;
  page.total = ranked->total;
  if (from < ranked->ids.size()) {
    const std::span<const std::int64_t> all(ranked->ids);
    page.hits = hits_of(
        conn, all.subspan(from, std::min(all.size() - from, static_cast<std::size_t>(std::max(f.limit, 0)))), f);
  }
  std::lock_guard g(cache_mutex_);
  if (state.same(cache_state_)) {
    if (pages_.size() >= 256) pages_.clear();
    pages_[key] = page;
  }
  return page;
}

std::vector<std::string> SearchStore::speakers(const std::optional<std::string>& document_id) {
  auto lock = db_.lock();
  SQLite::Statement q(db_.handle(),
                      "SELECT DISTINCT speaker FROM search_lines WHERE speaker <> '' AND "
                      "(:d IS NULL OR document_id = :d) ORDER BY speaker");
  bind_optional(q, ":d", document_id);
  std::vector<std::string> out;
  while (q.executeStep()) out.push_back(q.getColumn("speaker").getString());
  return out;
}

std::vector<std::string> SearchStore::words_starting(const std::string& prefix, int most) {
  std::vector<std::string> out;
  if (prefix.empty()) return out;
  auto lock = db_.lock();
  // Every term that begins with the prefix sorts from the prefix up to the prefix followed
  // by the highest code point.
  SQLite::Statement q(db_.handle(),
                      "SELECT term FROM search_vocabulary WHERE term >= :p AND term < :p || "
                      "char(1114111) ORDER BY doc DESC, term LIMIT :n");
  q.bind(":p", prefix);
  q.bind(":n", most);
  while (q.executeStep()) out.push_back(q.getColumn("term").getString());
  return out;
}

std::int64_t SearchStore::reindex() {
  auto tx = db_.transaction();
  tx.db().exec(
      "DROP TRIGGER search_lines_added; DROP TRIGGER search_lines_removed; DROP TRIGGER search_lines_retold; "
      "DELETE FROM search_lines");
  std::vector<std::string> ids;
  {
    SQLite::Statement q(tx.db(), "SELECT id FROM editorial_documents ORDER BY created_at, id");
    while (q.executeStep()) ids.push_back(q.getColumn("id").getString());
  }
  std::int64_t n = 0;
  for (const auto& id : ids) n += write_document_lines(tx.db(), id, false);
  tx.db().exec("INSERT INTO search_fts (search_fts) VALUES ('rebuild')");
  tx.db().exec("INSERT INTO search_words (search_words) VALUES ('rebuild')");
  tx.db().exec(kSearchTriggersSql);
  tx.db().exec(kSearchLineRetoldTriggerSql);
  // A new generation: nothing logged before it is needed any more.
  tx.db().exec(
      "INSERT INTO search_edits (search_edits) VALUES ('delete-all'); "
      "UPDATE search_state SET generation = generation + 1");
  tx.commit();
  return n;
}

bool SearchStore::needs_first_build() {
  auto lock = db_.lock();
  return db_.handle()
             .execAndGet(
                 "SELECT NOT EXISTS (SELECT 1 FROM search_lines) AND (EXISTS (SELECT 1 FROM "
                 "editorial_documents WHERE merged_json IS NOT NULL) OR EXISTS (SELECT 1 FROM "
                 "editorial_segments WHERE transcript_json <> '[]'))")
             .getInt() != 0;
}

}  // namespace quorvel
