#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/result.h"
#include "documents/transcript.h"

namespace quorvel {

using SpeakerNames = std::map<std::string, std::string>;  // label -> display name

// "[HH:MM:SS] Speaker: text" per line, UTF-8 without BOM, "\n" line ends.
std::string write_txt(const std::vector<TranscriptLine>& lines, const SpeakerNames& names = {});

// A subtitle cue after splitting long lines for reading on screen.
struct Cue {
  double start = 0, end = 0;
  std::string speaker, text;
};
struct CueLimits {
  std::size_t max_line_chars = 42;
  std::size_t max_lines = 2;
  double max_duration = 7.0;
};
// Splits lines at word boundaries so no cue exceeds the limits; times are shared out
// in proportion to the characters of each piece.
std::vector<Cue> split_into_cues(const std::vector<TranscriptLine>& lines, const CueLimits& limits = {});

// SRT: never contains '<' or '>' (players read them as formatting tags).
std::string write_srt(const std::vector<TranscriptLine>& lines, const SpeakerNames& names = {},
                      const CueLimits& limits = {});
// WebVTT with "<v Speaker>" voice tags and & < > as entities.
std::string write_vtt(const std::vector<TranscriptLine>& lines, const SpeakerNames& names = {},
                      const CueLimits& limits = {});

// "HH:MM:SS" (hours keep growing past 99).
std::string format_clock(double seconds);
// "HH:MM:SS,mmm" / "HH:MM:SS.mmm".
std::string format_cue_time(double seconds, char millis_separator);

struct DocxContent {
  std::string title;
  std::vector<std::string> header_lines;  // e.g. duration, date; may be empty
  std::vector<TranscriptLine> lines;
  SpeakerNames names;
  // Paragraphs read "[Speaker Name] text" instead of "[HH:MM:SS] Speaker: text", the
  // shape an edited copy is read back in.
  bool speaker_tags = false;
};
// An OOXML word-processing document: its bytes, or why they could not be made.
Result<std::string> docx_bytes(const DocxContent& content);
// Writes it. Returns "" on success, else the reason.
std::string write_docx(const std::filesystem::path& path, const DocxContent& content);

// A name beside `path` for a new version of it on its way in, unique in this server, so
// that two writers of the same file never share one.
std::filesystem::path temporary_beside(const std::filesystem::path& path);
// Replaces how temporary names are chosen (an empty function restores the unique names), so
// that a test can place a temporary file where every write fails, as on a full disk.
using TemporaryNamer = std::function<std::filesystem::path(const std::filesystem::path&)>;
void set_temporary_namer(TemporaryNamer namer);
// Writes `data` to `path` through a temporary file in the same folder, so a reader
// never sees half a file. Returns "" on success, else the reason. A full disk is
// thrown instead (std::system_error, ENOSPC or EDQUOT), so that whatever request meets
// it answers 507 (core/out_of_space.h) without each caller telling it apart.
std::string write_file_atomically(const std::filesystem::path& path, const std::string& data);
// Renames a finished temporary file onto `path` (removing it when that fails); "" or the
// reason, a full disk thrown as above.
std::string move_into_place(const std::filesystem::path& tmp, const std::filesystem::path& path);

// New versions of several files, written beside them and put in place together: every
// file is replaced, or (when one cannot be) none is. What is not put in place is removed.
class FileBatch {
 public:
  FileBatch() = default;
  FileBatch(const FileBatch&) = delete;
  FileBatch& operator=(const FileBatch&) = delete;
  ~FileBatch();

  // The temporary name to write `target`'s new version to.
  std::filesystem::path stage(const std::filesystem::path& target);
  // Writes `data` as `target`'s new version; "" or the reason, a full disk thrown as above.
  std::string add(const std::filesystem::path& target, const std::string& data);
  // Puts every staged file in place, or on failure leaves the earlier versions; "" or the reason.
  std::string commit();

 private:
  struct Entry {
    std::filesystem::path target, tmp, earlier;  // `earlier`: a link to the version replaced
  };
  std::vector<Entry> entries_;
};

}  // namespace quorvel
