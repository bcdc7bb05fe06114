/*
 * Keeps the job queue in the jobs table: create adds a queued row, a worker's claim moves it to
 * processing under a lease held in lease_owner and lease_expires_at, renew, mark_running and
 * set_progress run while the lease is held, and complete, fail or release end it. Each of those
 * worker writes matches on id, lease_owner and status = 'processing', so a worker whose job was
 * taken back or deleted changes nothing, and the methods that return a bool give false. Steps of
 * more than one statement run inside db_.transaction(), single statements under db_.lock(), and
 * list reads through db_.reader(). recover sends expired or all processing jobs back to the queue
 * or fails them, weighing each stop by whether running_at was set.
 */
#include "store/job_store.h"

#include <SQLiteCpp/Statement.h>

#include "core/clock.h"
#include "core/json_depth.h"
#include "store/nullable.h"

namespace quorvel {
namespace {

// Read by both get and list. JobReader looks each name up in the statement, so the order here does
// not matter, but every name JobReader asks for must appear here. Columns outside this list, such
// as result_json or the lease and interruption columns, never reach a JobRecord.
constexpr const char* kColumns =
    "id, seq, status, original_filename, file_size, requested_model, model, created_at, updated_at, "
    "completed_at, attempts, lease_owner, progress, progress_message, error, options_json, input_blob";

// A job per row. The list is polled by every client, so the columns are found by name
// once per statement and each row is read by the indexes found.
class JobReader {
 public:
  // The indexes depend only on the statement's column names, so one reader built before the first
  // step serves every row that statement yields.
  explicit JobReader(const SQLite::Statement& q)
      : id_(q.getColumnIndex("id")),
        seq_(q.getColumnIndex("seq")),
        status_(q.getColumnIndex("status")),
        original_filename_(q.getColumnIndex("original_filename")),
        file_size_(q.getColumnIndex("file_size")),
        requested_model_(q.getColumnIndex("requested_model")),
        model_(q.getColumnIndex("model")),
        created_at_(q.getColumnIndex("created_at")),
        updated_at_(q.getColumnIndex("updated_at")),
        completed_at_(q.getColumnIndex("completed_at")),
        attempts_(q.getColumnIndex("attempts")),
        lease_owner_(q.getColumnIndex("lease_owner")),
        progress_(q.getColumnIndex("progress")),
        progress_message_(q.getColumnIndex("progress_message")),
        error_(q.getColumnIndex("error")),
        options_json_(q.getColumnIndex("options_json")),
        input_blob_(q.getColumnIndex("input_blob")) {}

  // A status text that from_text does not recognise is read as Failed. The nullable columns go
  // through optional_text, matching the optional fields of JobRecord.
  JobRecord operator()(const SQLite::Statement& q) const {
    JobRecord j;
    j.id = q.getColumn(id_).getString();
    j.seq = q.getColumn(seq_).getInt();
    j.status = from_text<JobStatus>(q.getColumn(status_).getString()).value_or(JobStatus::Failed);
    j.original_filename = q.getColumn(original_filename_).getString();
    j.file_size = q.getColumn(file_size_).getInt64();
    j.requested_model = q.getColumn(requested_model_).getString();
    j.model = q.getColumn(model_).getString();
    j.created_at = q.getColumn(created_at_).getString();
    j.updated_at = q.getColumn(updated_at_).getString();
    j.completed_at = optional_text(q.getColumn(completed_at_));
    j.attempts = q.getColumn(attempts_).getInt();
    j.lease_owner = optional_text(q.getColumn(lease_owner_));
    j.progress = q.getColumn(progress_).getDouble();
    j.progress_message = optional_text(q.getColumn(progress_message_));
    j.error = optional_text(q.getColumn(error_));
    j.options_json = q.getColumn(options_json_).getString();
    j.input_blob = q.getColumn(input_blob_).getString();
    return j;
  }

 private:
  // Result-column positions in the statement, one per name in kColumns.
  int id_, seq_, status_, original_filename_, file_size_, requested_model_, model_, created_at_, updated_at_,
      completed_at_, attempts_, lease_owner_, progress_, progress_message_, error_, options_json_, input_blob_;
};

}  // namespace

// Reading MAX(seq) and inserting run in one transaction. On an empty table COALESCE gives 0, so
// the first job gets seq 1; after seq 7 the next gets 8. created_at and updated_at share one
// timestamp, and the row starts as queued with the message 'Queued'. The returned record is read
// back after commit, so it holds the row as stored, including columns the insert leaves to their
// defaults.
JobRecord JobStore::create(const NewJob& n) {
  auto tx = db_.transaction();
  auto& db = tx.db();
  const int seq = db.execAndGet("SELECT COALESCE(MAX(seq), 0) + 1 FROM jobs").getInt();
  const std::string now = now_iso();
  SQLite::Statement q(db,
                      "INSERT INTO jobs (id, seq, status, original_filename, file_size, requested_model, model, "
                      "created_at, updated_at, options_json, input_blob, progress_message) VALUES (:id, :seq, "
                      "'queued', :name, :size, :requested, :model, :now, :now, :options, :input, 'Queued')");
  q.bind(":id", n.id);
  q.bind(":seq", seq);
  q.bind(":name", n.original_filename);
  q.bind(":size", static_cast<std::int64_t>(n.file_size));
  q.bind(":requested", n.requested_model);
  q.bind(":model", n.model);
  q.bind(":now", now);
  q.bind(":options", n.options_json);
  q.bind(":input", n.input_blob);
  q.exec();
  tx.commit();
  return *get(n.id);
}

// Builds a JobReader for the one row it reads; an unknown id gives nullopt.
std::optional<JobRecord> JobStore::get(const std::string& id) {
  auto guard = db_.lock();
  SQLite::Statement q(db_.handle(), std::string("SELECT ") + kColumns + " FROM jobs WHERE id = :id");
  q.bind(":id", id);
  if (!q.executeStep()) return std::nullopt;
  return JobReader(q)(q);
}

// Ties on created_at, which is text and can repeat, fall back to seq, so jobs made within the same
// timestamp still list newest first.
std::vector<JobRecord> JobStore::list() {
  auto conn = db_.reader();  // polled by every client: readers do not queue behind each other
  SQLite::Statement q(conn.handle(),
                      std::string("SELECT ") + kColumns + " FROM jobs ORDER BY created_at DESC, seq DESC");
  const JobReader read(q);
  std::vector<JobRecord> out;
  while (q.executeStep()) out.push_back(read(q));
  return out;
}

// Every id in the table, in no set order.
std::vector<std::string> JobStore::ids() {
  auto guard = db_.lock();
  SQLite::Statement q(db_.handle(), "SELECT id FROM jobs");
  std::vector<std::string> out;
  while (q.executeStep()) out.push_back(q.getColumn("id").getString());
  return out;
}

// True when a row was deleted, false for an unknown id; the delete runs inside db_.freeing.
bool JobStore::remove(const std::string& id) {
  return db_.freeing([&] {
    auto guard = db_.lock();
    SQLite::Statement q(db_.handle(), "DELETE FROM jobs WHERE id = :id");
    q.bind(":id", id);
    return q.exec() > 0;
  });
}

// Picking and updating happen in one transaction, and the update repeats status = 'queued', so a
// row another claim already moved is not taken again. When the update changes anything but one
// row, the method returns nullopt without committing. Within equal priority the oldest job wins,
// with seq breaking ties on created_at. The lease ends at now plus lease_seconds in epoch seconds
// (now 1000 with a lease of 60 gives 1060). attempts goes up by one, and running_at is cleared so
// that recover does not charge a stop before mark_running.
std::optional<JobRecord> JobStore::claim(const std::string& owner, int lease_seconds) {
  auto tx = db_.transaction();
  auto& db = tx.db();
  SQLite::Statement pick(db,
                         "SELECT id FROM jobs WHERE status = 'queued' ORDER BY priority DESC, created_at, seq LIMIT 1");
  if (!pick.executeStep()) return std::nullopt;
  const std::string id = pick.getColumn("id").getString();
  // Ends the select's step before the update runs on the same connection.
  pick.reset();
  SQLite::Statement q(db,
                      "UPDATE jobs SET status = 'processing', lease_owner = :owner, lease_expires_at = :expires, "
                      "attempts = attempts + 1, running_at = NULL, progress = 0, progress_message = 'Starting', "
                      "updated_at = :now "
                      "WHERE id = :id AND status = 'queued'");
  q.bind(":owner", owner);
  q.bind(":expires", static_cast<std::int64_t>(now_epoch_seconds() + lease_seconds));
  q.bind(":now", now_iso());
  q.bind(":id", id);
  if (q.exec() != 1) return std::nullopt;
  tx.commit();
  return get(id);
}

// The new expiry is counted from now, not from the old expiry: renewing with 60 at epoch 5000 sets
// 5060 whatever was stored. Returns false once the job is no longer processing under this owner.
bool JobStore::renew(const std::string& id, const std::string& owner, int lease_seconds) {
  auto guard = db_.lock();
  SQLite::Statement q(db_.handle(),
                      "UPDATE jobs SET lease_expires_at = :expires WHERE id = :id AND lease_owner = :owner "
                      "AND status = 'processing'");
  q.bind(":expires", static_cast<std::int64_t>(now_epoch_seconds() + lease_seconds));
  q.bind(":id", id);
  q.bind(":owner", owner);
  return q.exec() == 1;
}

// Sets running_at, which recover reads to decide whether a stop is charged against the job. When
// the lease is no longer this owner's, it does nothing and reports nothing.
void JobStore::mark_running(const std::string& id, const std::string& owner) {
  auto guard = db_.lock();
  SQLite::Statement q(
      db_.handle(),
      "UPDATE jobs SET running_at = :now WHERE id = :id AND lease_owner = :owner AND status = 'processing'");
  q.bind(":now", now_iso());
  q.bind(":id", id);
  q.bind(":owner", owner);
  q.exec();
}

// Also bumps updated_at. Like mark_running, it changes nothing once the lease is lost.
void JobStore::set_progress(const std::string& id, const std::string& owner, double progress,
                            const std::string& message) {
  auto guard = db_.lock();
  SQLite::Statement q(db_.handle(),
                      "UPDATE jobs SET progress = :p, progress_message = :m, updated_at = :now WHERE id = :id "
                      "AND lease_owner = :owner AND status = 'processing'");
  q.bind(":p", progress);
  q.bind(":m", message);
  q.bind(":now", now_iso());
  q.bind(":id", id);
  q.bind(":owner", owner);
  q.exec();
}

// The status update and the file registrations commit together. If the update matches no row, the
// method returns false before any file row is written, and nothing is committed. The result is
// dumped compactly with the replace handler, so invalid UTF-8 in its strings becomes U+FFFD
// instead of throwing. The same update sets progress to 1, clears the lease and any earlier error,
// and overwrites model with the engine that ran.
bool JobStore::complete(const std::string& id, const std::string& owner, const nlohmann::json& result,
                        const std::map<std::string, std::string>& files, const std::string& engine) {
  auto tx = db_.transaction();
  auto& db = tx.db();
  const std::string now = now_iso();
  SQLite::Statement q(db,
                      "UPDATE jobs SET status = 'complete', progress = 1, progress_message = 'Complete', "
                      "result_json = :result, model = :engine, completed_at = :now, updated_at = :now, "
                      "lease_owner = NULL, lease_expires_at = NULL, error = NULL "
                      "WHERE id = :id AND lease_owner = :owner AND status = 'processing'");
  q.bind(":result", result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  q.bind(":engine", engine);
  q.bind(":now", now);
  q.bind(":id", id);
  q.bind(":owner", owner);
  if (q.exec() != 1) return false;
  // Files are inserted in the map's key order, one row per format. INSERT OR REPLACE swaps out a
  // row that clashes with a unique key of job_files.
  for (const auto& [format, filename] : files) {
    SQLite::Statement f(db, "INSERT OR REPLACE INTO job_files (job_id, format, filename) VALUES (:id, :format, :name)");
    f.bind(":id", id);
    f.bind(":format", format);
    f.bind(":name", filename);
    f.exec();
  }
  tx.commit();
  return true;
}

// Unlike recover, this fails the job directly, whatever its attempts or interruptions.
bool JobStore::fail(const std::string& id, const std::string& owner, const std::string& error) {
  auto guard = db_.lock();
  SQLite::Statement q(db_.handle(),
                      "UPDATE jobs SET status = 'failed', error = :error, progress_message = 'Failed', "
                      "updated_at = :now, lease_owner = NULL, lease_expires_at = NULL "
                      "WHERE id = :id AND lease_owner = :owner AND status = 'processing'");
  q.bind(":error", error);
  q.bind(":now", now_iso());
  q.bind(":id", id);
  q.bind(":owner", owner);
  return q.exec() == 1;
}

// Puts the job back as queued and takes back the attempt that claim added, floored at zero:
// attempts 2 becomes 1, and 0 stays 0.
bool JobStore::release(const std::string& id, const std::string& owner) {
  auto guard = db_.lock();
  SQLite::Statement q(db_.handle(),
                      "UPDATE jobs SET status = 'queued', attempts = MAX(attempts - 1, 0), progress = 0, "
                      "progress_message = 'Queued', updated_at = :now, lease_owner = NULL, lease_expires_at = NULL "
                      "WHERE id = :id AND lease_owner = :owner AND status = 'processing'");
  q.bind(":now", now_iso());
  q.bind(":id", id);
  q.bind(":owner", owner);
  return q.exec() == 1;
}

// The same where clause drives three statements in order: note charges and records the stop, failq
// fails rows whose charge reached the limit, and requeue returns the rest. The order matters:
// failq must see the charge that note just added, and requeue's status = 'processing' no longer
// matches rows that failq failed. Without all_processing, only rows whose lease_expires_at lies
// before now in epoch seconds qualify. The result counts failed plus requeued rows; note's changes
// are not added, since they touch the same rows.
int JobStore::recover(bool all_processing, int max_attempts, StopCause cause) {
  auto tx = db_.transaction();
  auto& db = tx.db();
  const std::string where =
      all_processing ? "status = 'processing'" : "status = 'processing' AND lease_expires_at < :now_s";
  const std::string now = now_iso();
  // Only the expiry form of the clause contains :now_s, so it is bound only then.
  const auto bind_where = [&](SQLite::Statement& q) {
    if (!all_processing) q.bind(":now_s", static_cast<std::int64_t>(now_epoch_seconds()));
  };
  // Every stop is noted with what the job was doing; only a running one is charged.
  SQLite::Statement note(db,
                         "UPDATE jobs SET interrupted = interrupted + (running_at IS NOT NULL) * :weight, "
                         "interruptions = json_insert(interruptions, '$[#]', :now || ': ' || :cause || "
                         "CASE WHEN running_at IS NULL THEN ' before its run began (not counted)' "
                         "ELSE ' during \"' || COALESCE(progress_message, '') || '\" at ' || "
                         "CAST(CAST(ROUND(progress * 100) AS INTEGER) AS TEXT) || ' %' || :kind END) WHERE " +
                             where);
  // Each matching row gets one entry appended to interruptions through '$[#]': the time and the
  // cause, then either 'before its run began (not counted)' when running_at is null, or the
  // progress message and percent, where progress 0.456 rounds to '46 %'. interrupted grows by the
  // weight only when running_at is set.
  note.bind(":now", now);
  // `interrupted` counts in thirds of an attempt.
  const bool outside = all_processing && cause == StopCause::Outside;
  note.bind(":cause", all_processing ? "the server stopped" : "the worker stopped answering");
  // kind is empty for an expired lease, so only start-up entries say whether the stop was a crash
  // or came from outside.
  note.bind(":kind", !all_processing ? "" : outside ? " (killed from outside: a third of an attempt)" : " (crashed)");
  note.bind(":weight", outside ? 1 : kOutsideStopsPerAttempt);
  bind_where(note);
  note.exec();
  SQLite::Statement failq(db,
                          "UPDATE jobs SET status = 'failed', error = :error || "
                          "(SELECT count(*) FROM json_each(interruptions) WHERE value NOT LIKE '%(not counted)') || "
                          "' times (' || "
                          "(SELECT group_concat(value, '; ') FROM json_each(interruptions)) || ')', "
                          "progress_message = 'Failed', updated_at = :now, lease_owner = NULL, "
                          "lease_expires_at = NULL WHERE " +
                              where + " AND interrupted >= :max");
  // The message ends with the count of entries not marked '(not counted)', which is the number of
  // charged stops, not their weight. It reads 'recording 2 times (' followed by every entry joined
  // with '; ', uncounted ones included, and a closing parenthesis.
  failq.bind(":error", "The server stopped while processing this recording ");
  failq.bind(":now", now);
  // A max_attempts below 1 is raised to 1, so the limit is never under one crash's weight of 3.
  failq.bind(":max", std::max(1, max_attempts) * kOutsideStopsPerAttempt);
  bind_where(failq);
  int changed = failq.exec();
  // Clears running_at and progress for the next run; attempts is left as claim set it.
  SQLite::Statement requeue(db,
                            "UPDATE jobs SET status = 'queued', progress = 0, progress_message = 'Queued', "
                            "running_at = NULL, updated_at = :now, lease_owner = NULL, lease_expires_at = NULL "
                            "WHERE " +
                                where);
  requeue.bind(":now", now);
  bind_where(requeue);
  changed += requeue.exec();
  tx.commit();
  return changed;
}

// ORDER BY key walks the array by index, and note appends at the end, so entries come oldest
// first. An unknown id gives an empty list.
std::vector<std::string> JobStore::interruptions(const std::string& id) {
  auto guard = db_.lock();
  SQLite::Statement q(db_.handle(),
                      "SELECT value FROM jobs, json_each(jobs.interruptions) WHERE jobs.id = :id ORDER BY key");
  q.bind(":id", id);
  std::vector<std::string> out;
  while (q.executeStep()) out.push_back(q.getColumn("value").getString());
  return out;
}

// Only a complete job with a stored result gives a value; a text that parse_json_bounded discards
// gives nullopt too.
std::optional<nlohmann::json> JobStore::result(const std::string& id) {
  auto guard = db_.lock();
  SQLite::Statement q(db_.handle(), "SELECT result_json FROM jobs WHERE id = :id AND status = 'complete'");
  q.bind(":id", id);
  if (!q.executeStep() || q.getColumn("result_json").isNull()) return std::nullopt;
  auto value = parse_json_bounded(q.getColumn("result_json").getString());
  if (value.is_discarded()) return std::nullopt;  // callers answer a missing result
  return value;
}

// Looks up the format that complete registered for this job and filename; gives nullopt when none
// was registered.
std::optional<std::string> JobStore::file_format(const std::string& id, const std::string& filename) {
  auto guard = db_.lock();
  SQLite::Statement q(db_.handle(), "SELECT format FROM job_files WHERE job_id = :id AND filename = :name");
  q.bind(":id", id);
  q.bind(":name", filename);
  if (!q.executeStep()) return std::nullopt;
  return q.getColumn("format").getString();
}

}  // namespace quorvel
