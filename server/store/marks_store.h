#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editorial/marks.h"
#include "store/database.h"

namespace quorvel {

// Index points and annotations belong to an editorial document and leave with it.
// A point made from an agenda item remembers the item, so making them again from the
// same meeting refreshes those points instead of adding a second set.
inline constexpr const char* kMarksMigrationSql = R"sql(
CREATE TABLE index_points (
  id TEXT PRIMARY KEY,
  seq INTEGER NOT NULL,
  document_id TEXT NOT NULL REFERENCES editorial_documents (id) ON DELETE CASCADE,
  category TEXT NOT NULL CHECK (category IN ('topic', 'speaker', 'bill', 'motion', 'vote', 'annotation', 'agenda', 'custom')),
  label TEXT NOT NULL,
  video_timestamp REAL NOT NULL,
  created_by TEXT NOT NULL DEFAULT '',
  agenda_item_id TEXT,
  created_at TEXT NOT NULL,
  UNIQUE (document_id, agenda_item_id)
);
CREATE INDEX index_points_by_document ON index_points (document_id, video_timestamp, seq);
CREATE TABLE annotations (
  id TEXT PRIMARY KEY,
  seq INTEGER NOT NULL,
  document_id TEXT NOT NULL REFERENCES editorial_documents (id) ON DELETE CASCADE,
  editor_name TEXT NOT NULL DEFAULT '',
  annotation_type TEXT NOT NULL CHECK (annotation_type IN ('bookmark', 'flag', 'note', 'correction', 'question')),
  label TEXT NOT NULL,
  video_timestamp REAL NOT NULL,
  color TEXT NOT NULL,
  resolved INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE INDEX annotations_by_document ON annotations (document_id, video_timestamp, seq);
)sql";

struct IndexPoint {
  std::string id, document_id;
  editorial::IndexPointCategory category = editorial::IndexPointCategory::Topic;
  std::string label;
  double video_timestamp = 0;
  std::string created_by, created_at;
};

struct IndexPointChanges {
  std::optional<editorial::IndexPointCategory> category;
  std::optional<std::string> label;
  std::optional<double> video_timestamp;
  std::optional<std::string> created_by;
};

// One point to make from an agenda item.
struct AgendaMark {
  std::string agenda_item_id, label;
  double video_timestamp = 0;
};

struct Annotation {
  std::string id, document_id, editor_name;
  editorial::AnnotationType annotation_type = editorial::AnnotationType::Bookmark;
  std::string label;
  double video_timestamp = 0;
  std::string color;
  bool resolved = false;
  std::string created_at;
};

struct AnnotationFilter {
  std::optional<editorial::AnnotationType> annotation_type;
  std::optional<bool> resolved;
};

class MarksStore {
 public:
  explicit MarksStore(Database& db) : db_(db) {}

  // Listed in media-time order, then in the order they were made.
  std::vector<IndexPoint> index_points(const std::string& document_id,
                                       std::optional<editorial::IndexPointCategory> category = std::nullopt);
  // `p.id` and `p.created_at` are set here.
  IndexPoint add_index_point(IndexPoint p);
  std::optional<IndexPoint> update_index_point(const std::string& id, const IndexPointChanges& c);
  bool remove_index_point(const std::string& id);
  // One "agenda" point per mark, made or refreshed together.
  std::vector<IndexPoint> put_agenda_points(const std::string& document_id, const std::vector<AgendaMark>& marks,
                                            const std::string& created_by);

  std::vector<Annotation> annotations(const std::string& document_id, const AnnotationFilter& filter = {});
  Annotation add_annotation(Annotation a);
  std::optional<Annotation> resolve_annotation(const std::string& id);
  bool remove_annotation(const std::string& id);

 private:
  Database& db_;
};

}  // namespace quorvel
