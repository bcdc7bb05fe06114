/*
 * Tests the streaming multipart/form-data parser and the reader that pulls the boundary out of a
 * Content-Type header. Each parser test gives the parser a fresh TempDir for file parts and feeds
 * the body in one or more feed() calls. It then calls finish() and inspects fields(), files(),
 * error() and status(). form_body builds a text field, a file part and a JSON field, with a
 * payload full of near-misses of the delimiter. Besides parsed values, the tests check refusals
 * with 400, a 507 on a full disk, and UTF-8 checks on names and values. They also check that the
 * directory is empty after any failure or abandoned upload.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include "command_output.h"
#include "core/out_of_space.h"
#include "http/multipart.h"

namespace quorvel::http {
namespace {

namespace fs = std::filesystem;

// Creates a unique scratch directory per instance, named from the process id and a static counter,
// and deletes it with all its contents on destruction. entries() counts what is left inside.
class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() / ("mp-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  std::size_t entries() const { return std::distance(fs::directory_iterator(path_), fs::directory_iterator{}); }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

using quorvel::testing::read_file;

// Binary content that contains near-misses of the delimiter.
std::string tricky_payload() {
  // Bare line breaks, a wrong last letter, a single leading dash and a cut-off boundary each
  // resemble the delimiter for a few bytes. The loop adds every byte value, including zero.
  std::string s = "RIFF\r\n--XyY\n--XyZ\r--XyZ\r\n-XyZ\r\n--Xy not quite";
  for (int i = 0; i < 300; ++i) s += static_cast<char>(i % 256);
  // Ends in CR LF and a partial delimiter, so the real delimiter that form_body appends right
  // after overlaps a false start.
  s += "\r\n--Xy";
  return s;
}

// The CR LF before each delimiter belongs to the delimiter, so the parser must not keep it in the
// preceding value. The body closes with the boundary followed by two dashes.
std::string form_body(const std::string& boundary, const std::string& payload, const std::string& filename) {
  return "--" + boundary +
         "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\nbase\r\n"
         "--" +
         boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + filename +
         "\"\r\nContent-Type: audio/wav\r\n\r\n" + payload + "\r\n--" + boundary +
         "\r\nContent-Disposition: form-data; name=\"output_formats\"\r\n\r\n[\"json\",\"txt\"]\r\n--" + boundary +
         "--\r\n";
}

TEST(MultipartBoundary, ReadsQuotedAndBareForms) {
  struct Case {
    std::string header;
    std::optional<std::string> boundary;
  };
  // The media type and parameter name are matched without regard to case. Quoted values may hold
  // spaces and semicolons, and a missing or empty boundary gives nullopt.
  const Case cases[] = {
      {"multipart/form-data; boundary=----WebKitFormBoundaryabc123", "----WebKitFormBoundaryabc123"},
      {"multipart/form-data; boundary=\"quoted boundary\"", "quoted boundary"},
      {"Multipart/Form-Data;boundary=abc; charset=utf-8", "abc"},
      {"multipart/form-data; charset=utf-8; boundary=\"a;b\"", "a;b"},
      {"application/json", std::nullopt},
      {"multipart/form-data", std::nullopt},
      {"multipart/form-data; boundary=", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(multipart_boundary(c.header), c.boundary) << c.header;
}

// Every way of cutting the body into two reads, which includes every split of a
// delimiter, must give the same fields and file bytes.
TEST(MultipartParser, AnySplitPointGivesTheSameParts) {
  TempDir dir;
  const std::string boundary = "XyZ";
  const std::string payload = tricky_payload();
  const std::string body = form_body(boundary, payload, "Sitzung März.wav");
  // cut runs from 0 through body.size(), so an empty first feed and an empty second feed are both
  // tried.
  for (std::size_t cut = 0; cut <= body.size(); ++cut) {
    // A new parser for each cut, all writing into the same directory.
    MultipartParser p(boundary, dir.path());
    ASSERT_TRUE(p.feed(std::string_view(body).substr(0, cut))) << cut << ": " << p.error();
    ASSERT_TRUE(p.feed(std::string_view(body).substr(cut))) << cut << ": " << p.error();
    ASSERT_TRUE(p.finish()) << cut << ": " << p.error();
    ASSERT_EQ(p.files().size(), 1u);
    EXPECT_EQ(p.files()[0].filename, "Sitzung März.wav");
    EXPECT_EQ(p.files()[0].size, payload.size());
    ASSERT_EQ(read_file(p.files()[0].path), payload) << "cut at " << cut;
    EXPECT_EQ(p.fields()["model"], "base");
    EXPECT_EQ(p.fields()["output_formats"], "[\"json\",\"txt\"]");
  }
}

TEST(MultipartParser, ByteAtATime) {
  TempDir dir;
  const std::string payload = tricky_payload();
  const std::string body = form_body("XyZ", payload, "a.wav");
  MultipartParser p("XyZ", dir.path());
  // Single bytes force every delimiter, header and CR LF to be recognised across feed calls.
  for (char c : body) ASSERT_TRUE(p.feed(std::string_view(&c, 1))) << p.error();
  ASSERT_TRUE(p.finish());
  EXPECT_EQ(read_file(p.files().at(0).path), payload);
}

TEST(MultipartParser, RejectsMalformedBodies) {
  struct Case {
    const char* name;
    std::string body;
    MultipartLimits limits;
  };
  // ok_part has no closing delimiter. Some cases append one, and some cut the part short.
  const std::string ok_part = "--B\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\nbase\r\n";
  MultipartLimits small_field;
  small_field.max_field_bytes = 8;
  MultipartLimits few_parts;
  few_parts.max_parts = 1;
  // In the oversize case, dropping the last 6 characters removes base and its CR LF, leaving a
  // 13-byte value against a limit of 8. The header case sends 20000 bytes with no blank line to
  // end the headers.
  const Case cases[] = {
      {"missing final boundary", ok_part, {}},
      {"truncated inside a file",
       "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a\"\r\n\r\nabc",
       {}},
      {"no closing delimiter at all", "just some bytes", {}},
      {"part without disposition", "--B\r\nContent-Type: text/plain\r\n\r\nx\r\n--B--\r\n", {}},
      {"part without name", "--B\r\nContent-Disposition: form-data\r\n\r\nx\r\n--B--\r\n", {}},
      {"garbage after delimiter", "--B junk\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx\r\n--B--\r\n", {}},
      {"oversize text field", ok_part.substr(0, ok_part.size() - 6) + "much too long\r\n--B--\r\n", small_field},
      {"too many parts", ok_part + ok_part + "--B--\r\n", few_parts},
      {"endless part headers", "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n" + std::string(20000, 'x'), {}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    {
      MultipartParser p("B", dir.path(), c.limits);
      const bool fed = p.feed(c.body);
      // feed may already fail, and finish() is only called if it did not. Either failure passes,
      // but a message and status 400 are required.
      EXPECT_FALSE(fed && p.finish()) << c.name;
      EXPECT_FALSE(p.error().empty()) << c.name;
      EXPECT_EQ(p.status(), 400) << c.name;
    }
    // Checked after the parser's scope has closed, so its destructor must have removed any partial
    // file.
    EXPECT_EQ(dir.entries(), 0u) << c.name << ": a temporary file was left behind";
  }
}

// Text the handlers would store and echo is refused where it enters, naming the field;
// a character split across two reads is still one character.
TEST(MultipartParser, TextThatIsNotUtf8IsRefusedByName) {
  struct Case {
    const char* name;
    std::string body;
    std::string error;  // empty: accepted
  };
  const auto field = [](const std::string& name, const std::string& value) {
    return "--B\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  };
  const auto file = [](const std::string& filename) {
    return "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + filename + "\"\r\n\r\nRIFF\r\n";
  };
  const Case cases[] = {
      {"cut sequence in a value", field("model", "b\xc3" "ase") + "--B--\r\n", "The field \"model\" is not valid UTF-8"},
      {"lone byte at the end", field("language", "de\xff") + "--B--\r\n", "The field \"language\" is not valid UTF-8"},
      {"surrogate half", field("model", "\xed\xa0\x80") + "--B--\r\n", "The field \"model\" is not valid UTF-8"},
      {"field name", field("mod\xe9l", "base") + "--B--\r\n", "A field name in the upload is not valid UTF-8"},
      {"file name", file("Sitzung M\xe4rz.wav") + "--B--\r\n",
       "The file name in the field \"file\" is not valid UTF-8"},
      {"Greek and an umlaut", field("model", "βάση") + file("Sitzung März.wav") + "--B--\r\n", ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // Fed a byte at a time, so that every split of a character is tried.
    {
      MultipartParser p("B", dir.path());
      bool fed = true;
      // After the first failed feed, && short-circuits and no further bytes reach the parser.
      for (char ch : c.body) fed = fed && p.feed(std::string_view(&ch, 1));
      const bool ok = fed && p.finish();
      EXPECT_EQ(ok, c.error.empty()) << c.name;
      // The exact message is compared, so an accepted body must leave error() empty.
      EXPECT_EQ(p.error(), c.error) << c.name;
      if (!ok) {
        EXPECT_EQ(p.status(), 400) << c.name;
      }
    }
    EXPECT_EQ(dir.entries(), 0u) << c.name << ": a temporary file was left behind";
  }
}

// Points the descriptor the parser writes `file` through at /dev/full, as if the disk
// filled up under the upload.
void fill_disk_under(const fs::path& file) {
  // Each entry in /proc/self/fd is a symlink to an open file. The loop looks for the one whose
  // target equals the upload path, which the caller makes canonical so the comparison can match.
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(fd.path(), ec) != file) continue;
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // dup2 puts /dev/full under the parser's descriptor number, so its next writes fail with
    // ENOSPC. The extra descriptor is then closed.
    ASSERT_GE(::dup2(full, std::stoi(fd.path().filename().string())), 0);
    ::close(full);
    return;
  }
  FAIL() << "no descriptor writes " << file;
}

TEST(MultipartParser, AFullDiskIsA507AndLeavesNoTemporaryFile) {
  // Small enough to wait in the stream's buffer until the part ends, and large enough
  // to be written while it is still arriving.
  for (const std::size_t size : {std::size_t{100}, std::size_t{1} << 20}) {
    SCOPED_TRACE(size);
    TempDir dir;
    const std::string body = form_body("XyZ", std::string(size, 'a'), "big.wav");
    // Stops 13 bytes after the start of audio/wav, that is its 9 letters plus CR LF CR LF. The
    // file part has begun and its file exists, but no payload byte has been sent.
    const std::string head = body.substr(0, body.find("audio/wav") + 13);
    {
      MultipartParser p("XyZ", dir.path());
      ASSERT_TRUE(p.feed(head));
      ASSERT_EQ(p.files().size(), 1u);
      fill_disk_under(fs::canonical(p.files()[0].path));
      const bool ok = p.feed(std::string_view(body).substr(head.size())) && p.finish();
      EXPECT_FALSE(ok);
      EXPECT_EQ(p.status(), 507);
      EXPECT_EQ(p.error(), kDiskFullDetail);
    }
    // Even a failed write must not leave the temporary file behind.
    EXPECT_EQ(dir.entries(), 0u);
  }
}

TEST(MultipartParser, AbortedUploadLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string body = form_body("XyZ", std::string(100000, 'a'), "big.wav");
  {
    MultipartParser p("XyZ", dir.path());
    // Half of the body, so the file part is being written when the parser is destroyed at the end
    // of the scope.
    ASSERT_TRUE(p.feed(std::string_view(body).substr(0, 50000)));
    EXPECT_EQ(dir.entries(), 1u);  // the file part is being written
  }                                // the connection went away here
  EXPECT_EQ(dir.entries(), 0u);
}

TEST(MultipartParser, IgnoresPreambleAndEpilogue) {
  TempDir dir;
  // Text before the first delimiter and after the closing one is skipped.
  const std::string body = "preamble text\r\n" + form_body("XyZ", "DATA", "x.wav") + "epilogue";
  MultipartParser p("XyZ", dir.path());
  ASSERT_TRUE(p.feed(body));
  ASSERT_TRUE(p.finish()) << p.error();
  EXPECT_EQ(read_file(p.files().at(0).path), "DATA");
}

TEST(MultipartParser, EmptyFilePartAndEscapedFilename) {
  TempDir dir;
  // The backslash escapes in the quoted filename are undone, and an empty file part is still
  // listed. The body ends right after the closing dashes, with no CR LF.
  const std::string body =
      "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a \\\"quoted\\\" name.mp3\"\r\n\r\n\r\n--B--";
  MultipartParser p("B", dir.path());
  ASSERT_TRUE(p.feed(body));
  ASSERT_TRUE(p.finish()) << p.error();
  EXPECT_EQ(p.files().at(0).filename, "a \"quoted\" name.mp3");
  EXPECT_EQ(p.files().at(0).size, 0u);
}

}  // namespace
}  // namespace quorvel::http
