#pragma once
// A document's transcript in the time of the whole recording: the one placement every
// reader of it shares (the merge, the search index, the archive, the minutes).

#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <nlohmann/json.hpp>

namespace quorvel {

// Where one segment of a document lies in the whole recording.
struct DocumentPart {
  std::string segment_id;
  int segment_index = 0;
  double offset = 0, duration = 0;
  bool playable = false;  // has a video the web view can play now
};

// Which transcript speaks for the document: the one of record (the merged one once there
// is one, else its segments' lines placed as a merge places them), or its segments'
// lines placed whatever was merged before (what a merge makes).
enum class TranscriptOf { Record, Segments };

struct RecordingTranscript {
  bool merged = false;  // the lines are the stored merged transcript
  nlohmann::json lines = nlohmann::json::array();
  std::vector<DocumentPart> parts;  // the segments in order with their offsets
};

// The segments in order with their offsets, and the overlap those were placed by.
struct DocumentPlacement {
  std::vector<DocumentPart> parts;
  double overlap = 0;
  std::vector<double> offsets() const;
  bool operator==(const DocumentPlacement& o) const;
};

// The overlap between consecutive recordings as the watch folder was last set up.
double editorial_overlap(SQLite::Database& db);

// The document's segments in order with their offsets, by the merge's overlap rule.
std::vector<DocumentPart> document_parts(SQLite::Database& db, const std::string& document_id);
DocumentPlacement document_placement(SQLite::Database& db, const std::string& document_id);

// Whether the lines read carry their timed words (`words`); the index, the exports and what
// quotes a transcript need none, and a long transcript's words are most of its size.
enum class TimedWords { Kept, Left };

// The document's transcript in recording time, in time order; nothing for an unknown
// document. Runs on the caller's connection, inside its lock.
std::optional<RecordingTranscript> recording_transcript(SQLite::Database& db, const std::string& document_id,
                                                        TranscriptOf of = TranscriptOf::Record,
                                                        TimedWords words = TimedWords::Kept);

}  // namespace quorvel
