#pragma once

#include <string>
#include <string_view>

namespace quorvel {

struct FileNameFields {
  std::string original;        // the uploaded file's name (data, never a path)
  std::string created_at_iso;  // "2024-03-05T14:07:09Z"
  int sequence = 1;
  std::string model;
  int speaker_count = 0;
  std::string job_id;
};

// Expands "{original}", "{date}", "{time}", "{seq:03d}", "{model}", "{speakers}" and
// "{job_id}" by plain substitution; other text is kept. The result is made safe for a
// file name and a download URL, and `extension` (without the dot) is appended.
// An empty template means "{original}".
std::string expand_file_name(std::string_view name_template, const FileNameFields& fields, std::string_view extension);

// Replaces characters that would break a path, a Windows file name or a URL path segment,
// and drops the bidirectional controls that would make a name display other than it is.
std::string sanitize_file_name(std::string_view name);

// "meeting.final.mp4" -> "meeting.final"; a path prefix is dropped.
std::string original_stem(std::string_view original_name);

}  // namespace quorvel
