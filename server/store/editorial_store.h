#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editorial/lifecycle.h"
#include "core/transcript_line.h"
#include "editorial/status.h"
#include "store/database.h"
#include "store/document_transcript.h"

namespace quorvel {

// The schema step of the editorial documents (one Migration of the server).
inline constexpr const char* kEditorialMigrationSql = R"sql(
CREATE TABLE editorial_documents (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  folder TEXT NOT NULL UNIQUE,
  status TEXT NOT NULL CHECK (status IN ('ingesting', 'review', 'merging', 'complete')),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  completed_at TEXT,
  merged_json TEXT,
  exports_json TEXT NOT NULL DEFAULT '{}',
  captions_json TEXT NOT NULL DEFAULT '{}'
);
CREATE TABLE editorial_segments (
  id TEXT PRIMARY KEY,
  document_id TEXT NOT NULL REFERENCES editorial_documents (id) ON DELETE CASCADE,
  segment_index INTEGER NOT NULL,
  original_filename TEXT NOT NULL,
  source_path TEXT NOT NULL,
  source_size INTEGER NOT NULL,
  source_mtime INTEGER NOT NULL,
  job_id TEXT,
  status TEXT NOT NULL CHECK (status IN ('pending', 'available', 'claimed', 'in_review', 'reviewed')),
  error TEXT,
  claimed_by TEXT,
  reviewed_by TEXT,
  duration REAL NOT NULL DEFAULT 0,
  transcript_json TEXT NOT NULL DEFAULT '[]',
  has_video INTEGER NOT NULL DEFAULT 0,
  video_path TEXT,
  video_state TEXT NOT NULL DEFAULT 'none' CHECK (video_state IN ('none', 'original', 'transcoding', 'ready', 'failed')),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (document_id, original_filename)
);
CREATE INDEX editorial_segments_by_document ON editorial_segments (document_id, segment_index);
CREATE INDEX editorial_segments_by_status ON editorial_segments (status);
)sql";

struct EditorialDocumentRecord {
  std::string id, name, folder;
  editorial::DocumentStatus status = editorial::DocumentStatus::Ingesting;
  std::string created_at, updated_at;
  std::optional<std::string> completed_at;
  int total_segments = 0, reviewed_segments = 0;
  std::optional<nlohmann::json> merged;                // the merged transcript lines, where read
  nlohmann::json exports = nlohmann::json::object();   // format -> file name, where read
  nlohmann::json captions = nlohmann::json::object();  // "vtt"/"srt" -> file name, where read
};

enum class VideoState { None, Original, Transcoding, Ready, Failed };

template <>
struct EnumTexts<VideoState> {
  static constexpr std::pair<VideoState, std::string_view> table[] = {
      {VideoState::None, "none"},   {VideoState::Original, "original"}, {VideoState::Transcoding, "transcoding"},
      {VideoState::Ready, "ready"}, {VideoState::Failed, "failed"},
  };
};

struct EditorialSegmentRecord {
  std::string id, document_id;
  int segment_index = 0;
  std::string original_filename, source_path;
  std::int64_t source_size = 0, source_mtime = 0;
  std::optional<std::string> job_id;
  editorial::SegmentHold hold;
  std::optional<std::string> error;
  double duration = 0;
  nlohmann::json transcript = nlohmann::json::array();
  VideoState video = VideoState::None;
  std::optional<std::string> video_path;  // the server's own file
  std::string created_at, updated_at;
};

// A segment's file as the ingest took it, and why it failed, if it did.
struct SegmentFileState {
  std::string id, original_filename;
  std::int64_t source_size = 0, source_mtime = 0;
  std::optional<std::string> error;
};

// A document's transcripts and file names as stored, in their stored text, to be stored
// again when the files of what replaced them cannot be written.
struct StoredTranscripts {
  std::string id;
  std::optional<std::string> merged;  // the merged lines' JSON, where merged
  std::string exports, captions;      // the JSON of the file names
  std::optional<std::string> completed_at;
  std::vector<std::pair<std::string, std::string>> segments;  // segment id, its lines' JSON, where read
};

// The lines an edited Word document gave a document, as JSON text: all of them in the time
// of the whole recording, and each segment's share in its own time, the segments in order.
struct ImportedLines {
  std::string merged;
  std::vector<std::pair<std::string, std::string>> segments;
};

// A media file as the ingest took it: its path, size and modification time name it.
struct SourceFile {
  std::string path, name;
  std::int64_t size = 0, mtime = 0;
};

class EditorialStore {
 public:
  explicit EditorialStore(Database& db) : db_(db) {}

  // --- ingest
  // The document of a subfolder, made on first sight; read as listed (states and counts).
  EditorialDocumentRecord document_for_folder(const std::string& folder, const std::string& name);
  // The document's segments in order, as the ingest compares them with its folder.
  std::vector<SegmentFileState> segment_files(const std::string& document_id);
  // Adds a pending segment for a file that became `job_id`, renumbers the document's
  // segments in natural file-name order and reopens the document for ingesting. A file
  // that cannot be transcribed at all comes in without a job, failed with `error`.
  EditorialSegmentRecord add_segment(const std::string& document_id, const SourceFile& file,
                                     const std::optional<std::string>& job_id,
                                     const std::optional<std::string>& error = std::nullopt);
  // A failed segment's file was replaced: it is transcribed again as `job_id`.
  bool retry_segment(const std::string& segment_id, const SourceFile& file, const std::string& job_id);
  // A failed segment whose file is gone leaves the document.
  bool remove_failed_segment(const std::string& segment_id);
  // Pending segments whose transcription has not been settled, without transcripts.
  std::vector<EditorialSegmentRecord> awaiting_transcripts();
  bool store_transcript(const std::string& segment_id, double duration, const nlohmann::json& lines, VideoState video,
                        const std::optional<std::string>& video_path);
  void fail_transcription(const std::string& segment_id, const std::string& reason);

  // --- reading
  // The records as listed and shown: states and counts, without the export and caption
  // file names or the merged transcript.
  std::vector<EditorialDocumentRecord> documents(std::optional<editorial::DocumentStatus> status = std::nullopt);
  std::optional<EditorialDocumentRecord> document_summary(const std::string& id);
  // The same with the export and caption file names, for serving those files.
  std::optional<EditorialDocumentRecord> document_files(const std::string& id);
  // The whole record with its merged transcript, for what works on the lines.
  std::optional<EditorialDocumentRecord> document(const std::string& id);
  std::vector<EditorialSegmentRecord> segments(const std::string& document_id);
  std::optional<EditorialSegmentRecord> segment(const std::string& id);
  // The document's transcript in the time of the whole recording, as one read.
  std::optional<RecordingTranscript> transcript(const std::string& document_id,
                                                TranscriptOf of = TranscriptOf::Record);
  // The same as lines, for what quotes or captions it (minutes, the archive, the exports);
  // a line missing a key keeps that key empty.
  std::optional<std::vector<TranscriptLine>> transcript_lines(const std::string& document_id);
  // Where the document's segments lie in the whole recording, without their lines.
  std::optional<DocumentPlacement> placement(const std::string& document_id);
  // The document's transcripts and file names as stored; its segments' lines too when
  // `with_segments` is set.
  std::optional<StoredTranscripts> stored_transcripts(const std::string& document_id, bool with_segments);
  // The same without its lines (an empty list in their place), for deciding on it.
  std::optional<EditorialSegmentRecord> segment_state(const std::string& id);

  // --- claims: changes the segment only while it still holds `before` (one statement;
  // false when another request changed it first). `lines` replaces the transcript, and
  // only while the document is not merged or being merged: its merged transcript is
  // then the one of record.
  bool apply_hold(const std::string& segment_id, const editorial::SegmentHold& before,
                  const editorial::SegmentHold& after, const std::optional<nlohmann::json>& lines);

  // --- merging
  enum class MergeStart { Started, Missing, Running, NotReady, Complete };
  // Moves the document to "merging" when it is in review and every one of its segments
  // is reviewed. A complete one is not merged again: that would drop the edits an
  // uploaded Word document brought into its merged transcript.
  MergeStart begin_merge(const std::string& document_id);
  void finish_merge(const std::string& document_id, const nlohmann::json& merged, const nlohmann::json& exports,
                    const nlohmann::json& captions);
  void abort_merge(const std::string& document_id);
  // A merge that a stopped server left behind goes back to "review".
  int recover_merges();
  // Replaces the merged transcript of a completed document, the lines of each of its
  // segments and its files' names, and its lines in the search index, together: the
  // segments then show what the exports say, and a later merge keeps it. False when the
  // document is no longer complete, or its segments no longer lie as `placed` says.
  bool replace_merged(const std::string& document_id, const ImportedLines& lines, const DocumentPlacement& placed,
                      const nlohmann::json& exports, const nlohmann::json& captions);
  bool set_captions(const std::string& document_id, const nlohmann::json& captions);
  // Stores `before`'s transcripts, files and completion again over what a merge or an
  // upload stored after it, when the files of the new one could not be written; a
  // document never completed before goes back to "review".
  void put_back(const StoredTranscripts& before);

  // --- video
  void set_video(const std::string& segment_id, VideoState state, const std::optional<std::string>& path);
  // Without transcripts.
  std::vector<EditorialSegmentRecord> videos_in(VideoState state);

 private:
  void refresh_status(SQLite::Database& db, const std::string& document_id);
  Database& db_;
};

}  // namespace quorvel
