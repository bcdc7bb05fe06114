#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.h"

namespace quorvel::http {

// The boundary of a multipart/form-data Content-Type, quoted or bare.
std::optional<std::string> multipart_boundary(std::string_view content_type);

struct MultipartLimits {
  std::size_t max_header_bytes = 16 * 1024;
  std::size_t max_field_bytes = 64 * 1024;
  std::size_t max_parts = 64;
};

// Parses a multipart/form-data body as it arrives. File parts go straight to
// temporary files in `temp_dir`, so memory stays flat whatever the upload's size;
// text fields are kept in memory up to a limit. Temporary files that nobody took
// (by renaming them away) are removed when the parser is destroyed.
class MultipartParser {
 public:
  MultipartParser(const std::string& boundary, std::filesystem::path temp_dir, MultipartLimits limits = {});
  ~MultipartParser();
  MultipartParser(const MultipartParser&) = delete;
  MultipartParser& operator=(const MultipartParser&) = delete;

  // Feeds the next piece of the body; false once the body is known to be malformed.
  bool feed(std::string_view data);
  // Call after the last piece; false if the closing delimiter never came.
  bool finish();

  const std::string& error() const { return error_; }
  // The status to answer a failure with: 400 for a malformed body, 5xx when the
  // upload could not be stored.
  int status() const { return status_; }
  std::map<std::string, std::string>& fields() { return fields_; }
  std::vector<UploadedFile>& files() { return files_; }

 private:
  enum class State { Preamble, AfterDelimiter, Headers, Body, Done, Failed };

  bool fail(std::string why, int status = 400);
  bool store_failed(int err);
  bool begin_part(std::string_view headers);
  bool part_data(std::string_view data);
  bool end_part();
  void close_file();

  std::string delimiter_;  // "\r\n--" + boundary
  std::filesystem::path temp_dir_;
  MultipartLimits limits_;
  State state_ = State::Preamble;
  std::string buffer_;
  std::string error_;
  int status_ = 400;
  std::size_t parts_ = 0;

  // The part being read.
  std::string field_name_;
  bool is_file_ = false;
  std::string field_value_;
  std::FILE* out_ = nullptr;

  std::map<std::string, std::string> fields_;
  std::vector<UploadedFile> files_;
};

}  // namespace quorvel::http
