#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "http/message.h"

namespace quorvel::http {

struct ByteRange {
  enum Kind { Whole, Partial, Unsatisfiable } kind = Whole;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// Reads a Range header against a file of `size` bytes. Only the first range of a
// multi-range request is served; a header that is not a byte range is ignored.
ByteRange parse_range(std::string_view header, std::uint64_t size);

// "attachment; filename=...; filename*=UTF-8''..." for any UTF-8 name.
std::string content_disposition(std::string_view filename);

std::string content_type_for(const std::filesystem::path& path);

// 200, 206 or 416 for a stored file; `download_name` non-empty adds Content-Disposition.
Response file_response(const Request& request, const std::filesystem::path& path, std::string_view download_name);

}  // namespace quorvel::http
