/*
 * Streaming parser for multipart/form-data bodies. feed appends bytes to buffer_ and runs a state
 * machine that goes from Preamble through AfterDelimiter, Headers and Body, back to AfterDelimiter
 * for each further part, and ends in Done; Failed is final. begin_part, part_data and end_part
 * handle each part: text fields collect into fields_, and file parts are written to unique temp
 * files recorded in files_. Every error goes through fail, which keeps the first reason and status
 * and closes the open file. finish must follow the last feed to catch a truncated body, and the
 * destructor removes the temp files still listed in files_.
 */
#include "http/multipart.h"
#include "http/ascii.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <random>
#include <system_error>

#include <unistd.h>

#include "core/out_of_space.h"
#include "core/utf8.h"

namespace quorvel::http {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Parameters of a header value such as `form-data; name="file"; filename="a b.mp4"`.
std::map<std::string, std::string> header_params(std::string_view value) {
  std::map<std::string, std::string> out;
  // Parameters begin after the first ';', so the leading type such as "form-data" is skipped.
  std::size_t i = value.find(';');
  while (i != std::string_view::npos && i < value.size()) {
    ++i;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    auto eq = value.find('=', i);
    if (eq == std::string_view::npos) break;
    std::string key = lower_ascii(trim(value.substr(i, eq - i)));
    i = eq + 1;
    std::string v;
    if (i < value.size() && value[i] == '"') {
      ++i;
      while (i < value.size() && value[i] != '"') {
        // A backslash takes the next character literally: "a\"b" yields a"b.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        v += value[i++];
      }
      if (i < value.size()) ++i;  // closing quote
      // Anything between the closing quote and the next ';' is skipped.
      i = value.find(';', i);
    } else {
      auto end = value.find(';', i);
      v = std::string(trim(value.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i)));
      i = end;
    }
    // emplace keeps the first value when a parameter name repeats.
    out.emplace(std::move(key), std::move(v));
  }
  return out;
}

std::filesystem::path unique_temp(const std::filesystem::path& dir) {
  // The per-process random seed, the clock stamp and the atomic counter together keep names
  // distinct across threads and processes.
  static std::atomic<unsigned> counter{0};
  static const auto seed = std::random_device{}();
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  return dir / (".upload-" + std::to_string(seed) + "-" + std::to_string(stamp) + "-" +
                std::to_string(counter.fetch_add(1)) + ".part");
}

}  // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type) {
  auto semi = content_type.find(';');
  // The media type is compared case-insensitively; everything after ';' is parameters.
  if (lower_ascii(trim(content_type.substr(0, semi))) != "multipart/form-data") return std::nullopt;
  auto params = header_params(content_type);
  auto it = params.find("boundary");
  // The boundary must be 1 to 70 characters long.
  if (it == params.end() || it->second.empty() || it->second.size() > 70) return std::nullopt;
  return it->second;
}

// Every delimiter includes its leading CRLF, so the CRLF that ends a part's data belongs to the
// delimiter and not to the data.
MultipartParser::MultipartParser(const std::string& boundary, std::filesystem::path temp_dir, MultipartLimits limits)
    : delimiter_("\r\n--" + boundary), temp_dir_(std::move(temp_dir)), limits_(limits) {
  // The first delimiter may open the body without a preceding line break.
  buffer_ = "\r\n";
}

MultipartParser::~MultipartParser() {
  close_file();
  for (const auto& f : files_) {
    std::error_code ec;
    std::filesystem::remove(f.path, ec);
  }
}

bool MultipartParser::fail(std::string why, int status) {
  // Only the first failure's reason and status are kept; later calls only re-close the file.
  if (state_ != State::Failed) {
    error_ = std::move(why);
    status_ = status;
  }
  state_ = State::Failed;
  close_file();
  return false;
}

bool MultipartParser::store_failed(int err) {
  // The server's own trouble, not the client's: a full disk is 507, anything else 500.
  const Error e = storage_failure("Cannot store the upload", std::error_code(err, std::generic_category()));
  return fail(e.detail, e.status);
}

void MultipartParser::close_file() {
  if (out_) {
    std::fclose(out_);
    out_ = nullptr;
  }
}

bool MultipartParser::begin_part(std::string_view headers) {
  // The part is counted before its headers are read, so a part over the limit fails before any
  // file is opened.
  if (++parts_ > limits_.max_parts) return fail("Too many parts in the upload");
  std::string disposition;
  std::string content_type;
  std::size_t pos = 0;
  while (pos < headers.size()) {
    auto eol = headers.find("\r\n", pos);
    if (eol == std::string_view::npos) eol = headers.size();
    auto line = headers.substr(pos, eol - pos);
    pos = eol + 2;
    auto colon = line.find(':');
    // Header lines without a colon are ignored, and a repeated header keeps its last value.
    if (colon == std::string_view::npos) continue;
    auto name = lower_ascii(trim(line.substr(0, colon)));
    auto value = trim(line.substr(colon + 1));
    if (name == "content-disposition") disposition = std::string(value);
    if (name == "content-type") content_type = std::string(value);
  }
  if (disposition.empty()) return fail("A part of the upload has no Content-Disposition");
  auto params = header_params(disposition);
  auto name = params.find("name");
  if (name == params.end()) return fail("A part of the upload has no field name");
  // Names and text fields are checked here, once: handlers store and echo them as they are.
  if (!is_utf8(name->second)) return fail("A field name in the upload is not valid UTF-8");
  field_name_ = name->second;
  field_value_.clear();
  auto filename = params.find("filename");
  // The presence of a filename parameter makes this a file part, even when it is filename="".
  is_file_ = filename != params.end();
  if (!is_file_) return true;
  if (!is_utf8(filename->second)) return fail("The file name in the field \"" + field_name_ + "\" is not valid UTF-8");

  UploadedFile f;
  f.field = field_name_;
  f.filename = filename->second;
  f.content_type = content_type;
  f.path = unique_temp(temp_dir_);
  // The file is pushed into files_ only after it opens, so a failed open leaves nothing for the
  // destructor to remove.
  out_ = std::fopen(f.path.c_str(), "wb");
  if (!out_) return store_failed(errno);
  files_.push_back(std::move(f));
  return true;
}

bool MultipartParser::part_data(std::string_view data) {
  if (data.empty()) return true;
  if (!is_file_) {
    // For example, with a limit of 1024 bytes, 1000 bytes held and 30 arriving, 1030 > 1024 fails
    // the upload.
    if (field_value_.size() + data.size() > limits_.max_field_bytes)
      return fail("Form field '" + field_name_ + "' is too large");
    field_value_.append(data);
    return true;
  }
  if (std::fwrite(data.data(), 1, data.size(), out_) != data.size()) return store_failed(errno);
  files_.back().size += data.size();
  return true;
}

bool MultipartParser::end_part() {
  if (!is_file_) {
    if (!is_utf8(field_value_)) return fail("The field \"" + field_name_ + "\" is not valid UTF-8");
    fields_[field_name_] = std::move(field_value_);
    return true;
  }
  // The data is flushed and synced before the part counts as stored. errno is saved before
  // close_file, whose fclose may change it.
  const bool ok = std::fflush(out_) == 0 && ::fdatasync(fileno(out_)) == 0;
  const int err = errno;
  close_file();
  return ok ? true : store_failed(err);
}

bool MultipartParser::feed(std::string_view data) {
  if (state_ == State::Failed) return false;
  if (state_ == State::Done) return true;  // the epilogue is ignored
  buffer_.append(data);
  for (;;) {
    switch (state_) {
      case State::Preamble: {
        auto at = buffer_.find(delimiter_);
        if (at == std::string::npos) {
          // Keep only what could still start a delimiter.
          if (buffer_.size() > delimiter_.size()) buffer_.erase(0, buffer_.size() - delimiter_.size());
          return true;
        }
        buffer_.erase(0, at + delimiter_.size());
        state_ = State::AfterDelimiter;
        break;
      }
      case State::AfterDelimiter: {
        // Two bytes are needed to tell the closing "--" from the start of padding or a line break.
        if (buffer_.size() < 2) return true;
        if (buffer_.compare(0, 2, "--") == 0) {
          state_ = State::Done;
          buffer_.clear();
          return true;
        }
        // Transport padding (blanks) may follow the delimiter before its line break.
        auto eol = buffer_.find("\r\n");
        if (eol == std::string::npos) {
          if (buffer_.find_first_not_of(" \t") != std::string::npos) return fail("Malformed multipart delimiter");
          return true;
        }
        // Before the line break only blanks may appear; anything else fails the parse.
        if (buffer_.find_first_not_of(" \t") != eol) return fail("Malformed multipart delimiter");
        buffer_.erase(0, eol + 2);
        state_ = State::Headers;
        break;
      }
      case State::Headers: {
        // A part may have no header lines, in which case its data follows a bare CRLF directly;
        // the offset is then 0 and only those two bytes are erased.
        std::size_t end = buffer_.rfind("\r\n", 0) == 0 ? 0 : buffer_.find("\r\n\r\n");
        if (end == std::string::npos) {
          // Checked while waiting as well, so unending header bytes cannot grow the buffer without
          // bound.
          if (buffer_.size() > limits_.max_header_bytes) return fail("Multipart part headers are too large");
          return true;
        }
        if (end > limits_.max_header_bytes) return fail("Multipart part headers are too large");
        if (!begin_part(std::string_view(buffer_).substr(0, end))) return false;
        buffer_.erase(0, end == 0 ? 2 : end + 4);
        state_ = State::Body;
        break;
      }
      case State::Body: {
        auto at = buffer_.find(delimiter_);
        if (at == std::string::npos) {
          // Everything but a possible delimiter prefix at the end is part data.
          std::size_t keep = std::min(buffer_.size(), delimiter_.size() - 1);
          std::size_t emit = buffer_.size() - keep;
          if (!part_data(std::string_view(buffer_).substr(0, emit))) return false;
          buffer_.erase(0, emit);
          return true;
        }
        if (!part_data(std::string_view(buffer_).substr(0, at))) return false;
        if (!end_part()) return false;
        // The bytes after the delimiter decide, in AfterDelimiter, whether another part follows or
        // the body closes.
        buffer_.erase(0, at + delimiter_.size());
        state_ = State::AfterDelimiter;
        break;
      }
      case State::Done: return true;
      case State::Failed: return false;
    }
  }
}

bool MultipartParser::finish() {
  if (state_ == State::Failed) return false;
  // Even when every part so far parsed, a body without its closing "--" boundary fails here.
  if (state_ != State::Done) return fail("The upload ended before its closing boundary");
  return true;
}

}  // namespace quorvel::http
