/*
 * Tests Range header parsing, the file responses built from it, Content-Disposition encoding and
 * letter_slug. parse_range takes the header and the file size and returns Whole, Partial with an
 * offset and a length, or Unsatisfiable. file_response turns the same three cases into 200, 206 or
 * 416 and sets Content-Range and the file slice. The file test writes a 1000-byte temporary file
 * and removes it at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/file_name_text.h"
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
  // Worked cases: bytes=-100 of 1000 is the last 100 bytes, at offset 900. An end past the file is
  // clipped, so 990-5000 gives 10 bytes. A suffix longer than the file gives all of it. A start at
  // or past the size, a zero suffix or an empty file is Unsatisfiable. A syntax error or an end
  // before the start falls back to Whole.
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
    // Offset and length are only compared for Partial.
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
  // Content-Range ends are inclusive: offset 10 with length 10 is 10-19, and the last byte of 1000
  // is 999-999. A 416 reports only the total size.
  const Case cases[] = {
      {"", 200, nullptr, 0, 1000},
      {"bytes=10-19", 206, "bytes 10-19/1000", 10, 10},
      {"bytes=-1", 206, "bytes 999-999/1000", 999, 1},
      {"bytes=2000-", 416, "bytes */1000", 0, 0},
  };
  for (const auto& c : cases) {
    Request req;
    // An empty string in the table means no Range header at all.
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
  // A file that does not exist answers 404.
  EXPECT_EQ(file_response(req, path.string() + ".missing", "x").status, 404);
  std::filesystem::remove(path);
}

TEST(ContentDisposition, EncodesAnyName) {
  struct Case {
    const char* name;
    const char* expected;
  };
  // filename* percent-encodes every byte outside a plain set, passing invalid bytes through as
  // their escapes. The quoted fallback turns quotes and backslashes into _ but keeps ; and ?.
  const Case cases[] = {
      {"report.docx", "attachment; filename=\"report.docx\"; filename*=UTF-8''report.docx"},
      // The fallback strips diacritics; what has no ASCII form becomes '_'.
      {"Gemeinderat März.txt",
       "attachment; filename=\"Gemeinderat Marz.txt\"; filename*=UTF-8''Gemeinderat%20M%C3%A4rz.txt"},
      {"Zoë Müller.vtt", "attachment; filename=\"Zoe Muller.vtt\"; filename*=UTF-8''Zo%C3%AB%20M%C3%BCller.vtt"},
      {"Łódź Straße.pdf",
       "attachment; filename=\"Lodz Strasse.pdf\"; filename*=UTF-8''%C5%81%C3%B3d%C5%BA%20Stra%C3%9Fe.pdf"},
      {"議会 שלום.txt",
       "attachment; filename=\"__ ____.txt\"; filename*=UTF-8''%E8%AD%B0%E4%BC%9A%20%D7%A9%D7%9C%D7%95%D7%9D.txt"},
      {"what?.txt", "attachment; filename=\"what?.txt\"; filename*=UTF-8''what%3F.txt"},
      {"bad\xff.txt", "attachment; filename=\"bad_.txt\"; filename*=UTF-8''bad%FF.txt"},
      {"a\"b\\c;d.srt", "attachment; filename=\"a_b_c;d.srt\"; filename*=UTF-8''a%22b%5Cc%3Bd.srt"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_disposition(c.name), c.expected) << c.name;
}

TEST(LetterSlug, KeepsLettersOfEveryScript) {
  struct Case {
    const char* text;
    char separator;
    bool lower;
    std::size_t max;
    const char* expected;
  };
  // Each run of spaces or symbols becomes one separator, and runs at either end are dropped. max
  // counts bytes, so a character that would not fit whole is left out.
  const Case cases[] = {
      {"Zoë Müller", '_', false, 100, "Zoë_Müller"},
      {"Zoë Müller hearing", '-', true, 48, "zoë-müller-hearing"},
      {"ÄRGER über Öl", '-', true, 48, "ärger-über-öl"},
      {"議会 / 2024 — שלום", '_', false, 100, "議会_2024_שלום"},
      {"Council #3 / 50% ? a\\b", '-', true, 48, "council-3-50-a-b"},
      {"  ...  ", '_', false, 100, ""},
      // Cut between whole characters: "ë" takes two bytes.
      {"Zoë", '-', false, 3, "Zo"},
      {"ab cd", '-', false, 4, "ab-c"},
  };
  for (const auto& c : cases) EXPECT_EQ(letter_slug(c.text, c.separator, c.lower, c.max), c.expected) << c.text;
}

}  // namespace
}  // namespace quorvel::http
