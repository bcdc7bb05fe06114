#pragma once
// The minutes of a meeting: gathered from its records and its linked transcript, and
// written as a file the meeting keeps.

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "meetings/minutes.h"
#include "meetings/transcript_source.h"
#include "store/database.h"
#include "store/meeting_store.h"

namespace quorvel {

struct GeneratedMinutes {
  MinutesFile file;
  meetings::TemplateType type = meetings::TemplateType::Summary;
};

class MeetingMinutes {
 public:
  // `minutes_dir` holds one folder per meeting; `transcripts` finds a linked document's
  // transcript (empty: none is found).
  MeetingMinutes(Database& db, std::filesystem::path minutes_dir, meetings::TranscriptSource transcripts);

  // What the minutes are assembled from; 404 for an unknown meeting.
  Result<meetings::MinutesInput> gather(const std::string& meeting_id);

  // Assembles the minutes by the template (its type unless `type` names one; the summary
  // without either), writes them in `format` and keeps the file with the meeting.
  Result<GeneratedMinutes> generate(const std::string& meeting_id, const std::optional<std::string>& template_id,
                                    std::optional<meetings::TemplateType> type, meetings::MinutesFormat format);

  // Where a kept file of the meeting lies; only names the server stored are joined.
  std::filesystem::path file_path(const std::string& meeting_id, const MinutesFile& file) const {
    return minutes_dir_ / meeting_id / file.stored_name;
  }

 private:
  Database& db_;
  std::filesystem::path minutes_dir_;
  meetings::TranscriptSource transcripts_;
};

}  // namespace quorvel
