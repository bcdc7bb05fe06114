/*
 * Builds a meeting's minutes and keeps them as a file. gather collects the meeting, its attendees,
 * agenda and motions, and, when a document is linked, that document's transcript through the
 * injected source. generate settles the template type, assembles and lays out the minutes, and
 * writes them in the asked format. The file goes under minutes_dir/meeting id with a random stored
 * name, and only then is it recorded with the meeting. The download name is separate, built from
 * the title, the UTC time and a short id, so it never has to match a stored file.
 */
#include "services/meeting_minutes.h"

#include <ctime>
#include <iostream>

#include "core/clock.h"
#include "core/file_name_text.h"
#include "core/log_text.h"
#include "core/out_of_space.h"
#include "documents/writers.h"

namespace quorvel {
namespace {

using namespace meetings;

// "minutes-city-council-20240305-190000-3fa9c2.pdf": letters of any script, digits and
// hyphens, so the name needs no escaping in a URL beyond what a browser does by itself.
std::string download_name(const Meeting& m, MinutesFormat format) {
  // An empty slug, such as a title with no letters or digits, falls back to "meeting".
  std::string slug = letter_slug(m.title, '-', true, 48);
  if (slug.empty()) slug = "meeting";
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // The stamp is in UTC: for example, 5 March 2024 at 19:00:00 UTC gives "20240305-190000".
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  // Six characters of a fresh id tell apart two downloads made in the same second.
  return "minutes-" + slug + "-" + stamp + "-" + new_id().substr(0, 6) + "." + std::string(to_text(format));
}

}  // namespace

MeetingMinutes::MeetingMinutes(Database& db, std::filesystem::path minutes_dir, TranscriptSource transcripts)
    : db_(db), minutes_dir_(std::move(minutes_dir)), transcripts_(std::move(transcripts)) {}

Result<MinutesInput> MeetingMinutes::gather(const std::string& meeting_id) {
  MeetingStore s(db_);
  auto meeting = s.get_meeting(meeting_id);
  if (!meeting) return not_found("Meeting not found");
  MinutesInput in{*meeting, s.list_attendees(meeting_id), s.list_agenda(meeting_id), s.list_motions(meeting_id), {}};
  if (meeting->document_id) {
    // A linked document whose transcript the source cannot supply is marked Missing, which sets it
    // apart from a meeting with no linked document, whose lookup is left as constructed.
    in.transcript.state = TranscriptLookup::Missing;
    if (transcripts_) {
      if (auto lines = transcripts_(*meeting->document_id)) {
        in.transcript.state = TranscriptLookup::Found;
        in.transcript.lines = std::move(*lines);
      }
    }
  }
  return in;
}

Result<GeneratedMinutes> MeetingMinutes::generate(const std::string& meeting_id,
                                                  const std::optional<std::string>& template_id,
                                                  std::optional<TemplateType> type, MinutesFormat format) {
  auto input = gather(meeting_id);
  if (!input) return input.error();
  MeetingStore store(db_);
  if (template_id) {
    auto t = store.get_template(*template_id);
    if (!t) return not_found("Minutes template not found");
    // A type asked for explicitly wins; the template's own type is used only when none was given.
    if (!type) type = t->template_type;
  }
  const auto minutes = assemble_minutes(*input, type.value_or(TemplateType::Summary));
  const auto& meeting = input->meeting;

  // The user-facing name goes only into the record, while the path on disk uses a fresh id plus
  // the extension.
  MinutesFile file{download_name(meeting, format), new_id() + "." + std::string(to_text(format)), format};
  const auto dir = minutes_dir_ / meeting.id;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return storage_failure("Cannot store the minutes", ec);
  const auto path = dir / file.stored_name;
  const auto doc = lay_out(minutes);
  Result<void> written;
  switch (format) {
    case MinutesFormat::Docx: written = write_rich_docx(path, doc); break;
    case MinutesFormat::Pdf: written = write_rich_pdf(path, doc); break;
    case MinutesFormat::Txt:
      // write_file_atomically answers an empty string on success and the reason otherwise.
      if (std::string why = write_file_atomically(path, write_rich_txt(doc)); !why.empty())
        written = Error{500, std::move(why)};
      break;
  }
  if (!written) return Error{500, "The minutes could not be written: " + written.error().detail};
  try {
    store.add_minutes_file(meeting.id, file);
  } catch (const std::exception&) {
    // The meeting was deleted while its minutes were written; leave no file behind.
    std::filesystem::remove(path, ec);
    // If the meeting is gone, this answers 404; any other store failure is rethrown after the file
    // is removed.
    if (!store.get_meeting(meeting.id)) return not_found("Meeting not found");
    throw;
  }
  std::cerr << "meeting " << meeting.id << ": minutes " << log_text(file.filename) << " generated\n";
  return GeneratedMinutes{file, minutes.type};
}

}  // namespace quorvel
