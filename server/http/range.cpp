/*
 * Serves stored files over HTTP with byte-range support. parse_range reads the first range of a
 * Range header against the file size, content_type_for picks a MIME type by extension, and
 * content_disposition builds an attachment header. file_response combines them: it answers 416 for
 * an unsatisfiable range, 206 with a Content-Range for a partial one, and 200 with the whole file
 * otherwise.
 */
#include "http/range.h"

#include "core/file_name_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <system_error>

namespace quorvel::http {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Accepts only a complete run of decimal digits; trailing text, a sign or a value beyond 64 bits
// gives nullopt.
std::optional<std::uint64_t> number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

ByteRange parse_range(std::string_view header, std::uint64_t size) {
  header = trim(header);
  constexpr std::string_view unit = "bytes=";
  // The unit is compared case-insensitively, so "Bytes=" also matches; any other unit returns
  // Whole, which means the header is ignored.
  if (header.size() < unit.size()) return {};
  for (std::size_t i = 0; i < unit.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(header[i])) != unit[i]) return {};
  auto spec = header.substr(unit.size());
  spec = trim(spec.substr(0, spec.find(',')));
  auto dash = spec.find('-');
  if (dash == std::string_view::npos) return {};
  auto first = trim(spec.substr(0, dash));
  auto last = trim(spec.substr(dash + 1));

  ByteRange r;
  // bytes=-500 on a 1000-byte file gives offset 500 and length 500; a suffix longer than the file
  // takes the whole file.
  if (first.empty()) {  // suffix: the last n bytes
    auto n = number(last);
    if (!n) return {};
    if (*n == 0 || size == 0) return {ByteRange::Unsatisfiable};
    r.length = std::min(*n, size);
    r.offset = size - r.length;
    r.kind = ByteRange::Partial;
    return r;
  }
  auto a = number(first);
  if (!a) return {};
  std::optional<std::uint64_t> b;
  if (!last.empty()) {
    b = number(last);
    // A last position below the first, as in bytes=5-2, makes the header ignored rather than
    // unsatisfiable.
    if (!b || *b < *a) return {};
  }
  // A start at or past the end is unsatisfiable, and on an empty file every such range lands here,
  // which keeps size - 1 below from wrapping.
  if (*a >= size) return {ByteRange::Unsatisfiable};
  // The end is clamped to the last byte: bytes=100-5000 on a 1000-byte file gives offset 100 and
  // length 999 − 100 + 1 = 900.
  std::uint64_t end = b ? std::min(*b, size - 1) : size - 1;
  r.kind = ByteRange::Partial;
  r.offset = *a;
  r.length = end - *a + 1;
  return r;
}

std::string content_disposition(std::string_view filename) {
  // A plain ASCII fallback for old clients, and the exact name in RFC 5987 form.
  std::string fallback, encoded;
  // Control characters, bytes still outside ASCII after transliteration, quotes and backslashes
  // become underscores, so the fallback can sit inside the quoted filename.
  for (unsigned char c : ascii_transliteration(filename))
    fallback += (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') ? static_cast<char>(c) : '_';
  static const char* hex = "0123456789ABCDEF";
  // Each byte outside the allowed set becomes %XX in upper-case hex, so a space is %20 and a
  // two-byte UTF-8 character becomes two triplets.
  for (unsigned char c : filename) {
    if (std::isalnum(c) || std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  return "attachment; filename=\"" + fallback + "\"; filename*=UTF-8''" + encoded;
}

std::string content_type_for(const std::filesystem::path& path) {
  static const std::map<std::string, std::string> types = {
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".srt", "application/x-subrip; charset=utf-8"},
      {".vtt", "text/vtt; charset=utf-8"},
      {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {".pdf", "application/pdf"},
      {".mp4", "video/mp4"},
      {".m4a", "audio/mp4"},
      {".webm", "video/webm"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
      {".ogg", "audio/ogg"},
      {".flac", "audio/flac"},
  };
  std::string ext = path.extension().string();
  // Lower-casing makes "Clip.MP4" map like ".mp4"; an unknown or missing extension falls back to
  // application/octet-stream.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

Response file_response(const Request& request, const std::filesystem::path& path, std::string_view download_name) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // Any error reading the size, a missing file included, becomes a 404.
  if (ec) return Response::error(404, "File not found");

  Response r;
  r.headers["accept-ranges"] = "bytes";
  r.headers["content-type"] = content_type_for(path);
  if (!download_name.empty()) r.headers["content-disposition"] = content_disposition(download_name);

  const auto range = parse_range(request.header("range"), size);
  if (range.kind == ByteRange::Unsatisfiable) {
    r.status = 416;
    r.headers["content-range"] = "bytes */" + std::to_string(size);
    r.headers["content-length"] = "0";
    r.headers.erase("content-disposition");
    return r;
  }
  if (range.kind == ByteRange::Partial) {
    r.status = 206;
    r.headers["content-range"] = "bytes " + std::to_string(range.offset) + "-" +
                                 std::to_string(range.offset + range.length - 1) + "/" + std::to_string(size);
    r.file = FileBody{path, range.offset, range.length};
    return r;
  }
  r.file = FileBody{path, 0, size};
  return r;
}

}  // namespace quorvel::http
