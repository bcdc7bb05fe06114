#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "http/range.h"

namespace quorvel::http {
namespace {

TEST(ParseRange, Table) {
  struct Case {
    const char* header;
    std::uint64_t size;
    ByteRange::Kind kind;
    std::uint64_t offset, length;
  };
  const Case cases[] = {
      {"", 1000, ByteRange::Whole, 0, 0},
      {"bytes=0-99", 1000, ByteRange::Partial, 0, 100},
      {"bytes=100-", 1000, ByteRange::Partial, 100, 900},
      {"bytes=-100", 1000, ByteRange::Partial, 900, 100},
      {"bytes=-5000", 1000, ByteRange::Partial, 0, 1000},
      {"bytes=990-5000", 1000, ByteRange::Partial, 990, 10},
      {"bytes=999-999", 1000, ByteRange::Partial, 999, 1},
      {"bytes=0-0,500-600", 1000, ByteRange::Partial, 0, 1},  // first range only
      {"BYTES= 5 - 9", 1000, ByteRange::Partial, 5, 5},
      {"bytes=1000-", 1000, ByteRange::Unsatisfiable, 0, 0},
      {"bytes=5000-6000", 1000, ByteRange::Unsatisfiable, 0, 0},
      {"bytes=-0", 1000, ByteRange::Unsatisfiable, 0, 0},
      {"bytes=0-", 0, ByteRange::Unsatisfiable, 0, 0},
      {"bytes=9-5", 1000, ByteRange::Whole, 0, 0},  // invalid: ignored
      {"items=0-5", 1000, ByteRange::Whole, 0, 0},
      {"bytes=a-b", 1000, ByteRange::Whole, 0, 0},
      {"bytes=5", 1000, ByteRange::Whole, 0, 0},
  };
  for (const auto& c : cases) {
    auto r = parse_range(c.header, c.size);
    EXPECT_EQ(r.kind, c.kind) << c.header;
    if (c.kind == ByteRange::Partial) {
      EXPECT_EQ(r.offset, c.offset) << c.header;
      EXPECT_EQ(r.length, c.length) << c.header;
    }
  }
}

TEST(FileResponse, StatusAndHeadersFollowTheRange) {
  const auto path = std::filesystem::temp_directory_path() / ("range-" + std::to_string(::getpid()) + ".srt");
  { std::ofstream(path, std::ios::binary) << std::string(1000, 'x'); }
  struct Case {
    const char* range;
    int status;
    const char* content_range;
    std::uint64_t offset, length;
  };
  const Case cases[] = {
      {"", 200, nullptr, 0, 1000},
      {"bytes=10-19", 206, "bytes 10-19/1000", 10, 10},
      {"bytes=-1", 206, "bytes 999-999/1000", 999, 1},
      {"bytes=2000-", 416, "bytes */1000", 0, 0},
  };
  for (const auto& c : cases) {
    Request req;
    if (*c.range) req.headers["range"] = c.range;
    auto res = file_response(req, path, "Sitzung 1.srt");
    EXPECT_EQ(res.status, c.status) << c.range;
    EXPECT_EQ(res.headers["accept-ranges"], "bytes");
    if (c.content_range) {
      EXPECT_EQ(res.headers["content-range"], c.content_range) << c.range;
    } else {
      EXPECT_EQ(res.headers.count("content-range"), 0u);
    }
    if (c.status == 416) {
      EXPECT_FALSE(res.file.has_value());
      EXPECT_EQ(res.headers["content-length"], "0");  // a keep-alive client waits for a body otherwise
    } else {
      ASSERT_TRUE(res.file.has_value());
      EXPECT_EQ(res.file->offset, c.offset);
      EXPECT_EQ(res.file->length, c.length);
      EXPECT_EQ(res.headers["content-disposition"],
                "attachment; filename=\"Sitzung 1.srt\"; filename*=UTF-8''Sitzung%201.srt");
    }
  }
  Request req;
  EXPECT_EQ(file_response(req, path.string() + ".missing", "x").status, 404);
  std::filesystem::remove(path);
}

TEST(ContentDisposition, EncodesAnyName) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"report.docx", "attachment; filename=\"report.docx\"; filename*=UTF-8''report.docx"},
      {"Gemeinderat März.txt",
       "attachment; filename=\"Gemeinderat M__rz.txt\"; filename*=UTF-8''Gemeinderat%20M%C3%A4rz.txt"},
      {"a\"b\\c;d.srt", "attachment; filename=\"a_b_c;d.srt\"; filename*=UTF-8''a%22b%5Cc%3Bd.srt"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_disposition(c.name), c.expected) << c.name;
}

}  // namespace
}  // namespace quorvel::http
