#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <SQLiteCpp/Statement.h>

#include "core/result.h"
#include "meetings/records.h"
#include "store/database.h"

namespace quorvel {

// The schema step that MeetingStore needs (one Migration of the server). Everything
// of a meeting goes with it; an attendee's votes go with the attendee; a deleted
// agenda item leaves its motions in place, unlinked.
inline constexpr const char* kMeetingMigrationSql = R"sql(
CREATE TABLE meetings (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  meeting_type TEXT NOT NULL,
  body_name TEXT,
  status TEXT NOT NULL,
  is_public INTEGER NOT NULL DEFAULT 0,
  location TEXT,
  scheduled_start TEXT,
  document_id TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX meetings_by_created ON meetings (created_at DESC);
CREATE TABLE meeting_attendees (
  id TEXT PRIMARY KEY,
  meeting_id TEXT NOT NULL REFERENCES meetings (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  title TEXT,
  role TEXT NOT NULL,
  attendance TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX meeting_attendees_by_meeting ON meeting_attendees (meeting_id);
CREATE TABLE meeting_agenda_items (
  id TEXT PRIMARY KEY,
  meeting_id TEXT NOT NULL REFERENCES meetings (id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  item_type TEXT NOT NULL,
  sort_order INTEGER NOT NULL,
  item_number TEXT,
  description TEXT,
  video_timestamp REAL,
  created_at TEXT NOT NULL
);
CREATE INDEX meeting_agenda_by_meeting ON meeting_agenda_items (meeting_id, sort_order);
CREATE TABLE meeting_motions (
  id TEXT PRIMARY KEY,
  meeting_id TEXT NOT NULL REFERENCES meetings (id) ON DELETE CASCADE,
  agenda_item_id TEXT REFERENCES meeting_agenda_items (id) ON DELETE SET NULL,
  motion_text TEXT NOT NULL,
  moved_by TEXT,
  seconded_by TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX meeting_motions_by_meeting ON meeting_motions (meeting_id);
CREATE INDEX meeting_motions_by_item ON meeting_motions (agenda_item_id);
CREATE TABLE meeting_votes (
  motion_id TEXT NOT NULL REFERENCES meeting_motions (id) ON DELETE CASCADE,
  attendee_id TEXT NOT NULL REFERENCES meeting_attendees (id) ON DELETE CASCADE,
  vote TEXT NOT NULL,
  PRIMARY KEY (motion_id, attendee_id)
);
CREATE INDEX meeting_votes_by_attendee ON meeting_votes (attendee_id);
CREATE TABLE minutes_templates (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  template_type TEXT NOT NULL,
  built_in INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
INSERT INTO minutes_templates (id, name, template_type, built_in, created_at) VALUES
  ('verbatim', 'Verbatim Minutes', 'verbatim', 1, '1970-01-01T00:00:00.000Z'),
  ('summary', 'Summary Minutes', 'summary', 1, '1970-01-01T00:00:00.001Z'),
  ('action_item', 'Action Items', 'action_item', 1, '1970-01-01T00:00:00.002Z');
CREATE TABLE minutes_files (
  meeting_id TEXT NOT NULL REFERENCES meetings (id) ON DELETE CASCADE,
  filename TEXT NOT NULL,
  stored_name TEXT NOT NULL,
  format TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (meeting_id, filename)
);
)sql";

// A nullable field in a change: absent (unchanged), null (cleared) or a value.
using NullableText = std::optional<std::optional<std::string>>;

struct NewMeeting {
  std::string title;
  meetings::MeetingType meeting_type = meetings::MeetingType::Regular;
  std::optional<std::string> body_name, location, scheduled_start, document_id;
};

struct MeetingChanges {
  std::optional<std::string> title;
  std::optional<meetings::MeetingType> meeting_type;
  std::optional<meetings::MeetingStatus> status;
  std::optional<bool> is_public;
  NullableText body_name, location, scheduled_start, document_id;
};

struct MeetingFilter {
  std::optional<meetings::MeetingStatus> status;
  std::optional<meetings::MeetingType> meeting_type;
  std::optional<std::string> body_name;
};

struct AttendeeChanges {
  std::optional<std::string> name;
  NullableText title;
  std::optional<meetings::AttendeeRole> role;
  std::optional<std::optional<meetings::AttendanceState>> attendance;
};

struct NewAgendaItem {
  std::string title;
  meetings::AgendaItemType item_type = meetings::AgendaItemType::Discussion;
  std::optional<long long> sort_order;  // none: after the items already listed
  std::optional<std::string> item_number, description;
  std::optional<double> video_timestamp;
};

struct AgendaChanges {
  std::optional<std::string> title;
  std::optional<meetings::AgendaItemType> item_type;
  std::optional<long long> sort_order;
  NullableText item_number, description;
  std::optional<std::optional<double>> video_timestamp;
};

struct NewMotion {
  std::string motion_text;
  std::optional<std::string> agenda_item_id, moved_by, seconded_by;
};

struct MotionChanges {
  std::optional<std::string> motion_text;
  NullableText agenda_item_id, moved_by, seconded_by;
};

// One roll-call entry; no attendance clears what was recorded.
struct Attendance {
  std::string attendee_id;
  std::optional<meetings::AttendanceState> attendance;
};

struct MinutesFile {
  std::string filename, stored_name;
  meetings::MinutesFormat format = meetings::MinutesFormat::Txt;
};

// The columns of a meeting row, which `read_meeting` reads by name, for the other stores
// that list meetings.
extern const char* const kMeetingColumns;
meetings::Meeting read_meeting(SQLite::Statement& q);

// The meetings, their attendees, agenda, motions and votes, the minutes templates and
// the minutes files generated. Lookups below a meeting name the meeting too, so an
// id of another meeting's record is not found.
class MeetingStore {
 public:
  explicit MeetingStore(Database& db) : db_(db) {}

  meetings::Meeting create_meeting(const NewMeeting& m);
  std::vector<meetings::Meeting> list_meetings(const MeetingFilter& filter);  // newest first
  std::optional<meetings::Meeting> get_meeting(const std::string& id);
  std::optional<meetings::Meeting> update_meeting(const std::string& id, const MeetingChanges& c);
  std::optional<meetings::Meeting> publish(const std::string& id, const std::string& now);
  std::optional<meetings::Meeting> unpublish(const std::string& id);
  // How long the recording of the meeting's linked editorial document is: where its last
  // part ends in the whole recording. 0 when it is not known: no document linked, no parts
  // yet, or a part not measured yet.
  double recording_length(const std::string& id);
  // The stored names of the meeting's minutes files, for removal; none when there was no meeting.
  std::optional<std::vector<std::string>> remove_meeting(const std::string& id);

  std::vector<meetings::Attendee> list_attendees(const std::string& meeting_id);
  meetings::Attendee add_attendee(const std::string& meeting_id, const std::string& name,
                                  const std::optional<std::string>& title, meetings::AttendeeRole role);
  std::optional<meetings::Attendee> update_attendee(const std::string& meeting_id, const std::string& id,
                                                    const AttendeeChanges& c);
  bool remove_attendee(const std::string& meeting_id, const std::string& id);
  // All or nothing: an attendee of another meeting refuses the whole call.
  Result<void> record_roll_call(const std::string& meeting_id, const std::vector<Attendance>& entries);

  std::vector<meetings::AgendaItem> list_agenda(const std::string& meeting_id);  // by sort order, then creation
  meetings::AgendaItem create_agenda_item(const std::string& meeting_id, const NewAgendaItem& item);
  std::optional<meetings::AgendaItem> update_agenda_item(const std::string& meeting_id, const std::string& id,
                                                         const AgendaChanges& c);
  bool remove_agenda_item(const std::string& meeting_id, const std::string& id);
  bool has_agenda_item(const std::string& meeting_id, const std::string& id);

  std::vector<meetings::Motion> list_motions(const std::string& meeting_id);  // in creation order
  std::optional<meetings::Motion> get_motion(const std::string& meeting_id, const std::string& id);
  meetings::Motion create_motion(const std::string& meeting_id, const NewMotion& m);
  std::optional<meetings::Motion> update_motion(const std::string& meeting_id, const std::string& id,
                                                const MotionChanges& c);
  std::vector<meetings::Vote> list_votes(const std::string& motion_id);
  // One vote per attendee, replacing theirs; all or nothing.
  Result<void> record_votes(const std::string& meeting_id, const std::string& motion_id,
                            const std::vector<meetings::Vote>& votes);

  std::vector<meetings::MinutesTemplate> list_templates();  // built-in ones first
  std::optional<meetings::MinutesTemplate> get_template(const std::string& id);
  meetings::MinutesTemplate create_template(const std::string& name, meetings::TemplateType type);

  void add_minutes_file(const std::string& meeting_id, const MinutesFile& file);
  std::optional<MinutesFile> find_minutes_file(const std::string& meeting_id, const std::string& filename);

 private:
  Database& db_;
};

}  // namespace quorvel
