/*
 * MeetingStore keeps meetings and their attendees, agenda items, motions, votes, minutes templates
 * and minutes-file records in SQLite. Every change runs under db_.lock() or inside
 * db_.transaction(). Listings of meetings, attendees, agenda items and motions read through
 * db_.reader() instead. The read_* helpers turn a row into a record by column name, falling back
 * to a default when the stored enum text does not parse. The Update helper builds an UPDATE from
 * only the fields a change carries. Updates then read the row back, and records below a meeting
 * are matched on both their id and meeting_id.
 */
#include "store/meeting_store.h"

#include <algorithm>
#include <functional>

#include <SQLiteCpp/Statement.h>

#include "core/clock.h"
#include "meetings/rules.h"
#include "store/nullable.h"
#include "store/search_store.h"

namespace quorvel {

using namespace meetings;

// Must name every column read_meeting reads by name, because other stores select with this list
// and pass their rows to read_meeting.
const char* const kMeetingColumns =
    "id, title, meeting_type, body_name, status, is_public, location, scheduled_start, document_id, created_at";

// Enum text that from_text cannot parse falls back to Regular or Draft, so such a row still lists.
// NULL text columns come back as empty optionals through optional_text.
Meeting read_meeting(SQLite::Statement& q) {
  Meeting m;
  m.id = q.getColumn("id").getString();
  m.title = q.getColumn("title").getString();
  m.meeting_type = from_text<MeetingType>(q.getColumn("meeting_type").getString()).value_or(MeetingType::Regular);
  m.body_name = optional_text(q.getColumn("body_name"));
  m.status = from_text<MeetingStatus>(q.getColumn("status").getString()).value_or(MeetingStatus::Draft);
  // Stored as an integer, and any nonzero value reads as public.
  m.is_public = q.getColumn("is_public").getInt() != 0;
  m.location = optional_text(q.getColumn("location"));
  m.scheduled_start = optional_text(q.getColumn("scheduled_start"));
  m.document_id = optional_text(q.getColumn("document_id"));
  m.created_at = q.getColumn("created_at").getString();
  return m;
}

namespace {

// An UPDATE of the fields a change names; the column names are the code's own.
class Update {
 public:
  // The table name is pasted into the SQL text as given, so only the fixed names in this file are
  // passed.
  Update(std::string table) : table_(std::move(table)) {}

  // Records a column and the binder that run calls later with ":column". The call order sets the
  // order of the SET clauses. Only the pointer is kept, so callers pass string literals.
  void set(const char* column, std::function<void(SQLite::Statement&, const char*)> bind) {
    columns_.emplace_back(column, std::move(bind));
  }
  template <class T>
  void text(const char* column, const std::optional<T>& v, std::function<std::string(const T&)> to) {
    if (v) set(column, [s = to(*v)](SQLite::Statement& q, const char* p) { q.bind(p, s); });
  }
  void nullable(const char* column, const NullableText& v) {
    // An outer empty means the column is left unchanged. An inner empty binds NULL and clears it;
    // for example, body_name holding an empty inner optional yields "body_name = :body_name" bound
    // to NULL.
    if (v) set(column, [s = *v](SQLite::Statement& q, const char* p) { bind_optional(q, p, s); });
  }

  // Runs it for `WHERE id = :id AND meeting_id = :meeting` (or only the id); false when no row matched.
  bool run(SQLite::Database& db, const std::string& id, const std::string* meeting_id) {
    std::string sql = "UPDATE " + table_ + " SET ";
    // With no fields, "id = id" keeps the statement valid, so run still reports whether the row
    // exists. With title and status it builds "UPDATE meetings SET title = :title, status =
    // :status WHERE id = :id".
    if (columns_.empty()) sql += "id = id";
    for (std::size_t i = 0; i < columns_.size(); ++i)
      sql += (i ? ", " : "") + std::string(columns_[i].first) + " = :" + columns_[i].first;
    sql += " WHERE id = :id";
    if (meeting_id) sql += " AND meeting_id = :meeting";
    SQLite::Statement q(db, sql);
    // Each binder gets the placeholder name built here, which matches the ":column" written into
    // the SQL above.
    for (const auto& [column, bind] : columns_) bind(q, (":" + std::string(column)).c_str());
    q.bind(":id", id);
    if (meeting_id) q.bind(":meeting", *meeting_id);
    // SQLite counts every row the WHERE matched, even one whose values did not change. An empty
    // "id = id" update of an existing row therefore returns true.
    return q.exec() > 0;
  }

 private:
  std::string table_;
  // Pairs of column and binder, in SET order.
  std::vector<std::pair<const char*, std::function<void(SQLite::Statement&, const char*)>>> columns_;
};

// The columns read_attendee reads by name; created_at is only used for ordering.
constexpr const char* kAttendeeColumns = "id, meeting_id, name, title, role, attendance";

// An unparsable role falls back to Member. A NULL attendance, or text that does not parse, leaves
// attendance empty.
Attendee read_attendee(SQLite::Statement& q) {
  Attendee a;
  a.id = q.getColumn("id").getString();
  a.meeting_id = q.getColumn("meeting_id").getString();
  a.name = q.getColumn("name").getString();
  a.title = optional_text(q.getColumn("title"));
  a.role = from_text<AttendeeRole>(q.getColumn("role").getString()).value_or(AttendeeRole::Member);
  if (auto s = optional_text(q.getColumn("attendance"))) a.attendance = from_text<AttendanceState>(*s);
  return a;
}

constexpr const char* kAgendaColumns =
    "id, meeting_id, title, item_type, sort_order, item_number, description, video_timestamp";

// An unparsable item_type falls back to Discussion. A NULL video_timestamp leaves the optional
// empty instead of reading 0.
AgendaItem read_item(SQLite::Statement& q) {
  AgendaItem i;
  i.id = q.getColumn("id").getString();
  i.meeting_id = q.getColumn("meeting_id").getString();
  i.title = q.getColumn("title").getString();
  i.item_type = from_text<AgendaItemType>(q.getColumn("item_type").getString()).value_or(AgendaItemType::Discussion);
  i.sort_order = q.getColumn("sort_order").getInt64();
  i.item_number = optional_text(q.getColumn("item_number"));
  i.description = optional_text(q.getColumn("description"));
  if (!q.getColumn("video_timestamp").isNull()) i.video_timestamp = q.getColumn("video_timestamp").getDouble();
  return i;
}

// The motion with its vote counts; its status follows from them, so the list, the vote
// panel and the minutes can never disagree.
constexpr const char* kMotionSelect =
    "SELECT m.id, m.meeting_id, m.motion_text, m.agenda_item_id, m.moved_by, m.seconded_by, "
    "COALESCE(SUM(v.vote = 'yea'), 0) AS yea, COALESCE(SUM(v.vote = 'nay'), 0) AS nay, "
    "COALESCE(SUM(v.vote = 'abstain'), 0) AS abstain, COALESCE(SUM(v.vote = 'recused'), 0) AS recused "
    "FROM meeting_motions m LEFT JOIN meeting_votes v ON v.motion_id = m.id ";

// Expects a row from kMotionSelect. Each SUM of a comparison adds 1 per matching vote. A motion
// with no votes gets one all-NULL joined row, whose SUMs COALESCE turns into 0.
Motion read_motion(SQLite::Statement& q) {
  Motion m;
  m.id = q.getColumn("id").getString();
  m.meeting_id = q.getColumn("meeting_id").getString();
  m.motion_text = q.getColumn("motion_text").getString();
  m.agenda_item_id = optional_text(q.getColumn("agenda_item_id"));
  m.moved_by = optional_text(q.getColumn("moved_by"));
  m.seconded_by = optional_text(q.getColumn("seconded_by"));
  // The order is yea, nay, abstain, recused. No status column is stored; status is recomputed from
  // these counts on every read.
  m.counts = {q.getColumn("yea").getInt(), q.getColumn("nay").getInt(), q.getColumn("abstain").getInt(),
              q.getColumn("recused").getInt()};
  m.status = motion_outcome(m.counts);
  return m;
}

// An unparsable template_type falls back to Summary.
MinutesTemplate read_template(SQLite::Statement& q) {
  MinutesTemplate t;
  t.id = q.getColumn("id").getString();
  t.name = q.getColumn("name").getString();
  t.template_type = from_text<TemplateType>(q.getColumn("template_type").getString()).value_or(TemplateType::Summary);
  t.built_in = q.getColumn("built_in").getInt() != 0;
  return t;
}

// Steps the statement to its end, reading each row. No rows gives an empty vector.
template <class T, class Read>
std::vector<T> read_all(SQLite::Statement& q, Read read) {
  std::vector<T> out;
  while (q.executeStep()) out.push_back(read(q));
  return out;
}

// Copies to_text's result into a std::string for bind.
std::string text(std::string_view v) { return std::string(v); }

}  // namespace

// A new meeting always starts as 'draft' and not public, whatever NewMeeting holds. Only publish
// or update_meeting change that.
Meeting MeetingStore::create_meeting(const NewMeeting& m) {
  auto lock = db_.lock();
  const std::string id = new_id(IdKind::Meeting);
  SQLite::Statement q(db_.handle(),
                      "INSERT INTO meetings (id, title, meeting_type, body_name, status, is_public, location, "
                      "scheduled_start, document_id, created_at) VALUES (:id, :title, :type, :body, 'draft', 0, "
                      ":location, :start, :doc, :at)");
  q.bind(":id", id);
  q.bind(":title", m.title);
  q.bind(":type", text(to_text(m.meeting_type)));
  bind_optional(q, ":body", m.body_name);
  bind_optional(q, ":location", m.location);
  bind_optional(q, ":start", m.scheduled_start);
  bind_optional(q, ":doc", m.document_id);
  q.bind(":at", now_iso());
  q.exec();
  // Reading back through get_meeting gives the same record and defaults a listing would.
  return *get_meeting(id);
}

// Meetings are read on the thread's own connection: a list or a page does not wait for
// a writer, nor for another program holding the file's write lock.
std::vector<Meeting> MeetingStore::list_meetings(const MeetingFilter& f) {
  auto conn = db_.reader();
  // An unbound parameter is NULL in SQLite, so each absent filter matches every row. With only
  // body_name set, that body's meetings of any status and type are listed. rowid DESC puts the
  // later insert first when two meetings share a created_at.
  SQLite::Statement q(conn.handle(), std::string("SELECT ") + kMeetingColumns +
                                         " FROM meetings WHERE (:status IS NULL OR status = :status) "
                                         "AND (:type IS NULL OR meeting_type = :type) "
                                         "AND (:body IS NULL OR body_name = :body) "
                                         "ORDER BY created_at DESC, rowid DESC");
  if (f.status) q.bind(":status", text(to_text(*f.status)));
  if (f.meeting_type) q.bind(":type", text(to_text(*f.meeting_type)));
  bind_optional(q, ":body", f.body_name);
  return read_all<Meeting>(q, read_meeting);
}

std::optional<Meeting> MeetingStore::get_meeting(const std::string& id) {
  auto conn = db_.reader();  // every change that reads a meeting back has committed it
  SQLite::Statement q(conn.handle(), std::string("SELECT ") + kMeetingColumns + " FROM meetings WHERE id = :id");
  q.bind(":id", id);
  if (!q.executeStep()) return std::nullopt;
  return read_meeting(q);
}

// Only the fields present in the change are written. Nullable ones are cleared on an explicit
// null. Returns nullopt when no meeting has this id.
std::optional<Meeting> MeetingStore::update_meeting(const std::string& id, const MeetingChanges& c) {
  auto lock = db_.lock();
  Update u("meetings");
  // Title is NOT NULL, so it can be replaced but never cleared.
  if (c.title) u.set("title", [s = *c.title](SQLite::Statement& q, const char* p) { q.bind(p, s); });
  u.text<MeetingType>("meeting_type", c.meeting_type, [](const MeetingType& v) { return text(to_text(v)); });
  u.text<MeetingStatus>("status", c.status, [](const MeetingStatus& v) { return text(to_text(v)); });
  if (c.is_public)
    u.set("is_public", [b = *c.is_public](SQLite::Statement& q, const char* p) { q.bind(p, b ? 1 : 0); });
  u.nullable("body_name", c.body_name);
  u.nullable("location", c.location);
  u.nullable("scheduled_start", c.scheduled_start);
  u.nullable("document_id", c.document_id);
  if (!u.run(db_.handle(), id, nullptr)) return std::nullopt;
  return get_meeting(id);
}

// Status and visibility change together. COALESCE fills scheduled_start with now only when it is
// NULL, so an existing date is kept. Returns nullopt for an unknown id.
std::optional<Meeting> MeetingStore::publish(const std::string& id, const std::string& now) {
  auto lock = db_.lock();
  // A meeting without a date would never show in an archive listed by month.
  SQLite::Statement q(db_.handle(),
                      "UPDATE meetings SET status = 'published', is_public = 1, "
                      "scheduled_start = COALESCE(scheduled_start, :now) WHERE id = :id");
  q.bind(":now", now);
  q.bind(":id", id);
  if (q.exec() == 0) return std::nullopt;
  return get_meeting(id);
}

std::optional<Meeting> MeetingStore::unpublish(const std::string& id) {
  auto lock = db_.lock();
  // A scheduled_start that publish filled in stays after unpublishing.
  SQLite::Statement q(db_.handle(), "UPDATE meetings SET status = 'draft', is_public = 0 WHERE id = :id");
  q.bind(":id", id);
  if (q.exec() == 0) return std::nullopt;
  return get_meeting(id);
}

// Each part ends at offset + duration, and the largest end is the length. For example, parts (0,
// 60) and (60, 45) give 105. With no parts the loop never runs and 0 comes back.
double MeetingStore::recording_length(const std::string& id) {
  const auto m = get_meeting(id);
  if (!m || !m->document_id) return 0;
  auto lock = db_.lock();
  double end = 0;
  for (const auto& part : document_parts(db_.handle(), *m->document_id)) {
    // A single unmeasured part makes the total unknown, so a partial maximum is never returned.
    if (part.duration <= 0) return 0;
    end = std::max(end, part.offset + part.duration);
  }
  return end;
}

// The stored names are read before the delete, because the schema's cascade removes the
// minutes_files rows with the meeting. The caller gets the names for the files themselves.
std::optional<std::vector<std::string>> MeetingStore::remove_meeting(const std::string& id) {
  return db_.freeing([&]() -> std::optional<std::vector<std::string>> {
    auto tx = db_.transaction();
    SQLite::Statement files(tx.db(), "SELECT stored_name FROM minutes_files WHERE meeting_id = :id");
    files.bind(":id", id);
    std::vector<std::string> stored =
        read_all<std::string>(files, [](SQLite::Statement& q) { return q.getColumn("stored_name").getString(); });
    SQLite::Statement del(tx.db(), "DELETE FROM meetings WHERE id = :id");
    del.bind(":id", id);
    // No meeting matched, so the call returns before tx.commit().
    if (del.exec() == 0) return std::nullopt;
    tx.commit();
    return stored;
  });
}

// Returned in creation order; rowid breaks ties between equal created_at values.
std::vector<Attendee> MeetingStore::list_attendees(const std::string& meeting_id) {
  auto conn = db_.reader();
  SQLite::Statement q(conn.handle(), std::string("SELECT ") + kAttendeeColumns +
                                         " FROM meeting_attendees WHERE meeting_id = :m ORDER BY created_at, rowid");
  q.bind(":m", meeting_id);
  return read_all<Attendee>(q, read_attendee);
}

// Attendance starts NULL. The returned record is built from the arguments, not read back.
Attendee MeetingStore::add_attendee(const std::string& meeting_id, const std::string& name,
                                    const std::optional<std::string>& title, AttendeeRole role) {
  auto lock = db_.lock();
  Attendee a{new_id(), meeting_id, name, title, role, std::nullopt};
  SQLite::Statement q(db_.handle(),
                      "INSERT INTO meeting_attendees (id, meeting_id, name, title, role, attendance, created_at) "
                      "VALUES (:id, :m, :name, :title, :role, NULL, :at)");
  q.bind(":id", a.id);
  q.bind(":m", meeting_id);
  q.bind(":name", name);
  bind_optional(q, ":title", title);
  q.bind(":role", text(to_text(role)));
  q.bind(":at", now_iso());
  q.exec();
  return a;
}

// attendance has two levels: an outer empty leaves it alone, and an inner empty clears it to NULL.
// run also matches meeting_id, so an attendee of another meeting returns nullopt.
std::optional<Attendee> MeetingStore::update_attendee(const std::string& meeting_id, const std::string& id,
                                                      const AttendeeChanges& c) {
  auto lock = db_.lock();
  Update u("meeting_attendees");
  if (c.name) u.set("name", [s = *c.name](SQLite::Statement& q, const char* p) { q.bind(p, s); });
  u.nullable("title", c.title);
  u.text<AttendeeRole>("role", c.role, [](const AttendeeRole& v) { return text(to_text(v)); });
  if (c.attendance) {
    std::optional<std::string> v;
    if (*c.attendance) v = text(to_text(**c.attendance));
    u.set("attendance", [v](SQLite::Statement& q, const char* p) { bind_optional(q, p, v); });
  }
  if (!u.run(db_.handle(), id, &meeting_id)) return std::nullopt;
  SQLite::Statement q(db_.handle(),
                      std::string("SELECT ") + kAttendeeColumns + " FROM meeting_attendees WHERE id = :id");
  q.bind(":id", id);
  // The row was just matched by run under the same lock, so the step result is not checked.
  q.executeStep();
  return read_attendee(q);
}

bool MeetingStore::remove_attendee(const std::string& meeting_id, const std::string& id) {
  auto lock = db_.lock();
  SQLite::Statement q(db_.handle(), "DELETE FROM meeting_attendees WHERE id = :id AND meeting_id = :m");
  q.bind(":id", id);
  q.bind(":m", meeting_id);
  return q.exec() > 0;
}

// One prepared statement is reset and fully rebound for each entry. Any entry that matches no row
// of this meeting returns bad_request before tx.commit(). An empty list commits nothing and
// succeeds, and for a repeated attendee the later entry wins.
Result<void> MeetingStore::record_roll_call(const std::string& meeting_id, const std::vector<Attendance>& entries) {
  auto tx = db_.transaction();
  SQLite::Statement q(tx.db(), "UPDATE meeting_attendees SET attendance = :a WHERE id = :id AND meeting_id = :m");
  for (const auto& e : entries) {
    q.reset();
    std::optional<std::string> v;
    if (e.attendance) v = text(to_text(*e.attendance));
    bind_optional(q, ":a", v);
    q.bind(":id", e.attendee_id);
    q.bind(":m", meeting_id);
    if (q.exec() == 0) return bad_request("Attendee " + e.attendee_id + " is not on this meeting's attendee list");
  }
  tx.commit();
  return {};
}

std::vector<AgendaItem> MeetingStore::list_agenda(const std::string& meeting_id) {
  auto conn = db_.reader();
  SQLite::Statement q(conn.handle(), std::string("SELECT ") + kAgendaColumns +
                                         " FROM meeting_agenda_items WHERE meeting_id = :m "
                                         "ORDER BY sort_order, created_at, rowid");
  q.bind(":m", meeting_id);
  return read_all<AgendaItem>(q, read_item);
}

// The COUNT and the INSERT run in one transaction, so both see the same items. Without a
// sort_order the new item gets the item count. Items 0, 1 and 2 give it 3; items ordered 0 and 10
// give it 2, placing it between them.
AgendaItem MeetingStore::create_agenda_item(const std::string& meeting_id, const NewAgendaItem& item) {
  auto tx = db_.transaction();
  long long order = 0;
  if (item.sort_order) {
    order = *item.sort_order;
  } else {
    SQLite::Statement c(tx.db(), "SELECT COUNT(*) AS items FROM meeting_agenda_items WHERE meeting_id = :m");
    c.bind(":m", meeting_id);
    c.executeStep();
    order = c.getColumn("items").getInt64();
  }
  // The returned record is built from the inputs, not read back.
  AgendaItem a{new_id(), meeting_id,       item.title,       item.item_type,
               order,    item.item_number, item.description, item.video_timestamp};
  SQLite::Statement q(tx.db(),
                      "INSERT INTO meeting_agenda_items (id, meeting_id, title, item_type, sort_order, item_number, "
                      "description, video_timestamp, created_at) VALUES (:id, :m, :title, :type, :order, :number, "
                      ":description, :ts, :at)");
  q.bind(":id", a.id);
  q.bind(":m", meeting_id);
  q.bind(":title", a.title);
  q.bind(":type", text(to_text(a.item_type)));
  q.bind(":order", static_cast<std::int64_t>(order));
  bind_optional(q, ":number", a.item_number);
  bind_optional(q, ":description", a.description);
  bind_optional(q, ":ts", a.video_timestamp);
  q.bind(":at", now_iso());
  q.exec();
  tx.commit();
  return a;
}

// Matched on both id and meeting_id, like update_attendee. For video_timestamp, an outer empty
// leaves it alone and an inner empty binds NULL.
std::optional<AgendaItem> MeetingStore::update_agenda_item(const std::string& meeting_id, const std::string& id,
                                                           const AgendaChanges& c) {
  auto lock = db_.lock();
  Update u("meeting_agenda_items");
  if (c.title) u.set("title", [s = *c.title](SQLite::Statement& q, const char* p) { q.bind(p, s); });
  u.text<AgendaItemType>("item_type", c.item_type, [](const AgendaItemType& v) { return text(to_text(v)); });
  if (c.sort_order)
    u.set("sort_order",
          [o = *c.sort_order](SQLite::Statement& q, const char* p) { q.bind(p, static_cast<std::int64_t>(o)); });
  u.nullable("item_number", c.item_number);
  u.nullable("description", c.description);
  if (c.video_timestamp)
    u.set("video_timestamp", [t = *c.video_timestamp](SQLite::Statement& q, const char* p) {
      if (t)
        q.bind(p, *t);
      else
        q.bind(p);
    });
  if (!u.run(db_.handle(), id, &meeting_id)) return std::nullopt;
  SQLite::Statement q(db_.handle(),
                      std::string("SELECT ") + kAgendaColumns + " FROM meeting_agenda_items WHERE id = :id");
  q.bind(":id", id);
  q.executeStep();
  return read_item(q);
}

// Under the schema, motions linked to the item remain, with agenda_item_id set to NULL.
bool MeetingStore::remove_agenda_item(const std::string& meeting_id, const std::string& id) {
  auto lock = db_.lock();
  SQLite::Statement q(db_.handle(), "DELETE FROM meeting_agenda_items WHERE id = :id AND meeting_id = :m");
  q.bind(":id", id);
  q.bind(":m", meeting_id);
  return q.exec() > 0;
}

// True only when the item exists and belongs to this meeting; executeStep reports whether a row
// came back.
bool MeetingStore::has_agenda_item(const std::string& meeting_id, const std::string& id) {
  auto lock = db_.lock();
  SQLite::Statement q(db_.handle(), "SELECT 1 FROM meeting_agenda_items WHERE id = :id AND meeting_id = :m");
  q.bind(":id", id);
  q.bind(":m", meeting_id);
  return q.executeStep();
}

std::vector<Motion> MeetingStore::list_motions(const std::string& meeting_id) {
  auto conn = db_.reader();
  SQLite::Statement q(conn.handle(), std::string(kMotionSelect) +
                                         "WHERE m.meeting_id = :m GROUP BY m.id ORDER BY m.created_at, m.rowid");
  q.bind(":m", meeting_id);
  return read_all<Motion>(q, read_motion);
}

// Returns nullopt when the id belongs to no motion of this meeting.
std::optional<Motion> MeetingStore::get_motion(const std::string& meeting_id, const std::string& id) {
  auto lock = db_.lock();
  SQLite::Statement q(db_.handle(),
                      std::string(kMotionSelect) + "WHERE m.id = :id AND m.meeting_id = :m GROUP BY m.id");
  q.bind(":id", id);
  q.bind(":m", meeting_id);
  if (!q.executeStep()) return std::nullopt;
  return read_motion(q);
}

// A new motion has no vote rows. Reading it back through get_motion fills in the zero counts and
// the status that motion_outcome derives from them.
Motion MeetingStore::create_motion(const std::string& meeting_id, const NewMotion& m) {
  auto lock = db_.lock();
  const std::string id = new_id();
  SQLite::Statement q(
      db_.handle(),
      "INSERT INTO meeting_motions (id, meeting_id, agenda_item_id, motion_text, moved_by, seconded_by, "
      "created_at) VALUES (:id, :m, :item, :text, :moved, :seconded, :at)");
  q.bind(":id", id);
  q.bind(":m", meeting_id);
  bind_optional(q, ":item", m.agenda_item_id);
  q.bind(":text", m.motion_text);
  bind_optional(q, ":moved", m.moved_by);
  bind_optional(q, ":seconded", m.seconded_by);
  q.bind(":at", now_iso());
  q.exec();
  return *get_motion(meeting_id, id);
}

// motion_text is NOT NULL and cannot be cleared. The returned motion carries freshly computed
// counts.
std::optional<Motion> MeetingStore::update_motion(const std::string& meeting_id, const std::string& id,
                                                  const MotionChanges& c) {
  auto lock = db_.lock();
  Update u("meeting_motions");
  if (c.motion_text) u.set("motion_text", [s = *c.motion_text](SQLite::Statement& q, const char* p) { q.bind(p, s); });
  u.nullable("agenda_item_id", c.agenda_item_id);
  u.nullable("moved_by", c.moved_by);
  u.nullable("seconded_by", c.seconded_by);
  if (!u.run(db_.handle(), id, &meeting_id)) return std::nullopt;
  return get_motion(meeting_id, id);
}

// The inner JOIN orders votes by the attendees' creation order and keeps only votes whose attendee
// row exists. Unparsable vote text falls back to Abstain.
std::vector<Vote> MeetingStore::list_votes(const std::string& motion_id) {
  auto lock = db_.lock();
  SQLite::Statement q(
      db_.handle(),
      "SELECT v.attendee_id, v.vote FROM meeting_votes v JOIN meeting_attendees a ON a.id = v.attendee_id "
      "WHERE v.motion_id = :id ORDER BY a.created_at, a.rowid");
  q.bind(":id", motion_id);
  return read_all<Vote>(q, [](SQLite::Statement& s) {
    return Vote{s.getColumn("attendee_id").getString(),
                from_text<VoteValue>(s.getColumn("vote").getString()).value_or(VoteValue::Abstain)};
  });
}

// Each attendee is checked against this meeting before its vote is written. An unknown one returns
// bad_request before tx.commit().
Result<void> MeetingStore::record_votes(const std::string& meeting_id, const std::string& motion_id,
                                        const std::vector<Vote>& votes) {
  auto tx = db_.transaction();
  SQLite::Statement member(tx.db(), "SELECT 1 FROM meeting_attendees WHERE id = :id AND meeting_id = :m");
  // The upsert replaces an attendee's earlier vote instead of adding one. Yea then nay leaves a
  // single nay row, so the counts show nay 1 and yea 0.
  SQLite::Statement put(tx.db(),
                        "INSERT INTO meeting_votes (motion_id, attendee_id, vote) VALUES (:motion, :a, :v) "
                        "ON CONFLICT (motion_id, attendee_id) DO UPDATE SET vote = excluded.vote");
  for (const auto& v : votes) {
    member.reset();
    member.bind(":id", v.attendee_id);
    member.bind(":m", meeting_id);
    if (!member.executeStep())
      return bad_request("Attendee " + v.attendee_id + " is not on this meeting's attendee list");
    put.reset();
    put.bind(":motion", motion_id);
    put.bind(":a", v.attendee_id);
    put.bind(":v", text(to_text(v.vote)));
    put.exec();
  }
  tx.commit();
  return {};
}

// built_in DESC puts the seeded templates first. Among them, the seed's created_at values keep
// their order.
std::vector<MinutesTemplate> MeetingStore::list_templates() {
  auto lock = db_.lock();
  SQLite::Statement q(db_.handle(),
                      "SELECT id, name, template_type, built_in FROM minutes_templates "
                      "ORDER BY built_in DESC, created_at, rowid");
  return read_all<MinutesTemplate>(q, read_template);
}

std::optional<MinutesTemplate> MeetingStore::get_template(const std::string& id) {
  auto lock = db_.lock();
  SQLite::Statement q(db_.handle(), "SELECT id, name, template_type, built_in FROM minutes_templates WHERE id = :id");
  q.bind(":id", id);
  if (!q.executeStep()) return std::nullopt;
  return read_template(q);
}

// A created template is never built_in.
MinutesTemplate MeetingStore::create_template(const std::string& name, TemplateType type) {
  auto lock = db_.lock();
  MinutesTemplate t{new_id(), name, type, false};
  SQLite::Statement q(db_.handle(),
                      "INSERT INTO minutes_templates (id, name, template_type, built_in, created_at) "
                      "VALUES (:id, :name, :type, 0, :at)");
  q.bind(":id", t.id);
  q.bind(":name", name);
  q.bind(":type", text(to_text(type)));
  q.bind(":at", now_iso());
  q.exec();
  return t;
}

// (meeting_id, filename) is the primary key, so a second file with the same filename for a meeting
// makes the INSERT fail.
void MeetingStore::add_minutes_file(const std::string& meeting_id, const MinutesFile& f) {
  auto lock = db_.lock();
  SQLite::Statement q(db_.handle(),
                      "INSERT INTO minutes_files (meeting_id, filename, stored_name, format, created_at) "
                      "VALUES (:m, :name, :stored, :format, :at)");
  q.bind(":m", meeting_id);
  q.bind(":name", f.filename);
  q.bind(":stored", f.stored_name);
  q.bind(":format", text(to_text(f.format)));
  q.bind(":at", now_iso());
  q.exec();
}

// Matched on the meeting and the filename. An unparsable format falls back to Txt.
std::optional<MinutesFile> MeetingStore::find_minutes_file(const std::string& meeting_id, const std::string& filename) {
  auto lock = db_.lock();
  SQLite::Statement q(
      db_.handle(),
      "SELECT filename, stored_name, format FROM minutes_files WHERE meeting_id = :m AND filename = :name");
  q.bind(":m", meeting_id);
  q.bind(":name", filename);
  if (!q.executeStep()) return std::nullopt;
  return MinutesFile{q.getColumn("filename").getString(), q.getColumn("stored_name").getString(),
                     from_text<MinutesFormat>(q.getColumn("format").getString()).value_or(MinutesFormat::Txt)};
}

}  // namespace quorvel
