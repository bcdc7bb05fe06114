/*
 * Stores a document's index points and annotations, each kind in its own table. The selects and
 * the RETURNING clauses share one column list per table, so read_point and read_annotation can
 * read every row by column name. Single writes run under db_.lock(), and put_agenda_points runs in
 * one transaction. Each insert takes seq as one past the table's largest, which orders rows made
 * at the same media time by creation. Absent filters and changes are bound as NULL, and the SQL
 * treats NULL as no filter or as keeping the stored value.
 */
#include "store/marks_store.h"

#include <SQLiteCpp/Statement.h>

#include "store/nullable.h"

#include "core/clock.h"

namespace quorvel {
namespace {

using json = nlohmann::json;
using namespace editorial;

// Shared by the select, the update's RETURNING and the agenda write's RETURNING, so read_point
// finds the same names in each.
constexpr const char* kPointColumns = "id, document_id, category, label, video_timestamp, created_by, created_at";
// Shared by the annotations select and by resolve_annotation's RETURNING.
constexpr const char* kAnnotationColumns =
    "id, document_id, editor_name, annotation_type, label, video_timestamp, color, resolved, created_at";

// A category that from_text does not recognise is read as Custom.
IndexPoint read_point(SQLite::Statement& q) {
  IndexPoint p;
  p.id = q.getColumn("id").getString();
  p.document_id = q.getColumn("document_id").getString();
  p.category = from_text<IndexPointCategory>(q.getColumn("category").getString()).value_or(IndexPointCategory::Custom);
  p.label = q.getColumn("label").getString();
  p.video_timestamp = q.getColumn("video_timestamp").getDouble();
  p.created_by = q.getColumn("created_by").getString();
  p.created_at = q.getColumn("created_at").getString();
  return p;
}

// An unrecognised type reads as Bookmark, and any nonzero resolved value reads as true.
Annotation read_annotation(SQLite::Statement& q) {
  Annotation a;
  a.id = q.getColumn("id").getString();
  a.document_id = q.getColumn("document_id").getString();
  a.editor_name = q.getColumn("editor_name").getString();
  a.annotation_type =
      from_text<AnnotationType>(q.getColumn("annotation_type").getString()).value_or(AnnotationType::Bookmark);
  a.label = q.getColumn("label").getString();
  a.video_timestamp = q.getColumn("video_timestamp").getDouble();
  a.color = q.getColumn("color").getString();
  a.resolved = q.getColumn("resolved").getInt() != 0;
  a.created_at = q.getColumn("created_at").getString();
  return a;
}

}  // namespace

// Binding :c with no value makes it NULL, so ':c IS NULL' holds and every category passes. With a
// category given, only points of that category match.
std::vector<IndexPoint> MarksStore::index_points(const std::string& document_id,
                                                 std::optional<IndexPointCategory> category) {
  auto guard = db_.lock();
  SQLite::Statement q(db_.handle(), std::string("SELECT ") + kPointColumns +
                                        " FROM index_points WHERE document_id = :d"
                                        " AND (:c IS NULL OR category = :c) ORDER BY video_timestamp, seq");
  q.bind(":d", document_id);
  if (category)
    q.bind(":c", std::string(to_text(*category)));
  else
    q.bind(":c");
  std::vector<IndexPoint> out;
  while (q.executeStep()) out.push_back(read_point(q));
  return out;
}

// Any id or created_at on the argument is replaced. seq is taken inside the insert as one past the
// largest, so the first point in an empty table gets 1. The point is returned as built here, not
// read back.
IndexPoint MarksStore::add_index_point(IndexPoint p) {
  auto guard = db_.lock();
  p.id = new_id();
  p.created_at = now_iso();
  SQLite::Statement q(db_.handle(),
                      "INSERT INTO index_points (id, seq, document_id, category, label, video_timestamp, created_by, "
                      "created_at) VALUES (:id, (SELECT COALESCE(MAX(seq), 0) + 1 FROM index_points), :d, :c, :l, :t, "
                      ":by, :at)");
  q.bind(":id", p.id);
  q.bind(":d", p.document_id);
  q.bind(":c", std::string(to_text(p.category)));
  q.bind(":l", p.label);
  q.bind(":t", p.video_timestamp);
  q.bind(":by", p.created_by);
  q.bind(":at", p.created_at);
  q.exec();
  return p;
}

// category is bound as NULL when unset, bind_optional handles the other three fields, and COALESCE
// keeps the stored value for any NULL, so a field cannot be cleared through this method. RETURNING
// hands back the row as stored; an unknown id yields no row and nullopt.
std::optional<IndexPoint> MarksStore::update_index_point(const std::string& id, const IndexPointChanges& c) {
  auto guard = db_.lock();
  SQLite::Statement q(db_.handle(), std::string("UPDATE index_points SET category = COALESCE(:c, category), "
                                                "label = COALESCE(:l, label), "
                                                "video_timestamp = COALESCE(:t, video_timestamp), "
                                                "created_by = COALESCE(:by, created_by) WHERE id = :id RETURNING ") +
                                        kPointColumns);
  q.bind(":id", id);
  if (c.category)
    q.bind(":c", std::string(to_text(*c.category)));
  else
    q.bind(":c");
  bind_optional(q, ":l", c.label);
  bind_optional(q, ":t", c.video_timestamp);
  bind_optional(q, ":by", c.created_by);
  if (!q.executeStep()) return std::nullopt;
  auto p = read_point(q);
  return p;
}

// True only when exactly one row was deleted.
bool MarksStore::remove_index_point(const std::string& id) {
  auto guard = db_.lock();
  SQLite::Statement q(db_.handle(), "DELETE FROM index_points WHERE id = :id");
  q.bind(":id", id);
  return q.exec() == 1;
}

// An agenda item that already has a point in this document is updated in place: label, time and
// category change, while its id, seq, created_by and created_at stay, and the fresh id made for
// the insert is dropped. RETURNING gives the stored row either way. A second mark with the same
// agenda_item_id in one call updates the row the first mark made, so out holds that point twice.
// An empty marks list writes nothing and returns an empty list.
std::vector<IndexPoint> MarksStore::put_agenda_points(const std::string& document_id,
                                                      const std::vector<AgendaMark>& marks,
                                                      const std::string& created_by) {
  auto tx = db_.transaction();
  std::vector<IndexPoint> out;
  for (const auto& m : marks) {
    SQLite::Statement q(
        tx.db(), std::string("INSERT INTO index_points (id, seq, document_id, category, label, video_timestamp, "
                             "created_by, agenda_item_id, created_at) VALUES (:id, (SELECT COALESCE(MAX(seq), 0) "
                             "+ 1 FROM index_points), :d, 'agenda', :l, :t, :by, :item, :at) "
                             "ON CONFLICT (document_id, agenda_item_id) DO UPDATE SET category = 'agenda', "
                             "label = excluded.label, video_timestamp = excluded.video_timestamp RETURNING ") +
                     kPointColumns);
    q.bind(":id", new_id());
    q.bind(":d", document_id);
    q.bind(":l", m.label);
    q.bind(":t", m.video_timestamp);
    q.bind(":by", created_by);
    q.bind(":item", m.agenda_item_id);
    q.bind(":at", now_iso());
    if (q.executeStep()) out.push_back(read_point(q));
  }
  tx.commit();
  return out;
}

// Each filter is NULL when unset and then passes every row. resolved is bound as 1 or 0 to match
// the stored integer.
std::vector<Annotation> MarksStore::annotations(const std::string& document_id, const AnnotationFilter& f) {
  auto guard = db_.lock();
  SQLite::Statement q(db_.handle(), std::string("SELECT ") + kAnnotationColumns +
                                        " FROM annotations WHERE document_id = :d"
                                        " AND (:type IS NULL OR annotation_type = :type)"
                                        " AND (:resolved IS NULL OR resolved = :resolved)"
                                        " ORDER BY video_timestamp, seq");
  q.bind(":d", document_id);
  if (f.annotation_type)
    q.bind(":type", std::string(to_text(*f.annotation_type)));
  else
    q.bind(":type");
  if (f.resolved)
    q.bind(":resolved", *f.resolved ? 1 : 0);
  else
    q.bind(":resolved");
  std::vector<Annotation> out;
  while (q.executeStep()) out.push_back(read_annotation(q));
  return out;
}

// The argument's id, created_at and resolved are overwritten, and the insert leaves resolved to
// the column default of 0. seq is assigned as in add_index_point.
Annotation MarksStore::add_annotation(Annotation a) {
  auto guard = db_.lock();
  a.id = new_id();
  a.created_at = now_iso();
  a.resolved = false;
  SQLite::Statement q(db_.handle(),
                      "INSERT INTO annotations (id, seq, document_id, editor_name, annotation_type, label, "
                      "video_timestamp, color, created_at) VALUES (:id, (SELECT COALESCE(MAX(seq), 0) + 1 FROM "
                      "annotations), :d, :e, :type, :l, :t, :color, :at)");
  q.bind(":id", a.id);
  q.bind(":d", a.document_id);
  q.bind(":e", a.editor_name);
  q.bind(":type", std::string(to_text(a.annotation_type)));
  q.bind(":l", a.label);
  q.bind(":t", a.video_timestamp);
  q.bind(":color", a.color);
  q.bind(":at", a.created_at);
  q.exec();
  return a;
}

// Resolving an annotation that is already resolved still returns it; only an unknown id gives
// nullopt.
std::optional<Annotation> MarksStore::resolve_annotation(const std::string& id) {
  auto guard = db_.lock();
  SQLite::Statement q(
      db_.handle(), std::string("UPDATE annotations SET resolved = 1 WHERE id = :id RETURNING ") + kAnnotationColumns);
  q.bind(":id", id);
  if (!q.executeStep()) return std::nullopt;
  auto a = read_annotation(q);
  return a;
}

// Returns false for an unknown id, since only a delete of exactly one row counts.
bool MarksStore::remove_annotation(const std::string& id) {
  auto guard = db_.lock();
  SQLite::Statement q(db_.handle(), "DELETE FROM annotations WHERE id = :id");
  q.bind(":id", id);
  return q.exec() == 1;
}

}  // namespace quorvel
