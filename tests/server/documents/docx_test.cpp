/*
 * Tests for the two DOCX writers, reading each produced file back with libzip and pugixml.
 * write_docx takes a DocxContent and returns an empty string on success or a reason on failure;
 * write_rich_docx takes a RichDocument and its result is tested for truth. Each test writes into a
 * TempDir, opens the file as a zip archive and pulls word/document.xml out with read_zip_entry. It
 * then parses that part and compares the visible paragraph text, or the paragraph properties, with
 * what the content should produce.
 */
#include <gtest/gtest.h>

#include <zip.h>
#include <pugixml.hpp>

#include "documents/rich_document.h"
#include "documents/writers.h"
#include "media_fixtures.h"

namespace quorvel {
namespace {

using testing::TempDir;

// Returns the whole uncompressed entry, or an empty string when the entry is absent or cannot be
// opened, so callers treat empty as missing. The buffer is sized from zip_stat and then cut to the
// count zip_fread actually returned; a negative read leaves it empty.
std::string read_zip_entry(zip_t* archive, const char* name) {
  zip_stat_t st;
  if (zip_stat(archive, name, 0, &st) != 0) return {};
  zip_file_t* f = zip_fopen(archive, name, 0);
  if (!f) return {};
  std::string data(st.size, '\0');
  const auto got = zip_fread(f, data.data(), st.size);
  zip_fclose(f);
  data.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return data;
}

// Text of each w:p, the way a reader of the document sees it.
std::vector<std::string> paragraphs(const pugi::xml_document& doc) {
  std::vector<std::string> out;
  // pugixml matches the prefixed name literally, so this relies on the writer using the w: prefix.
  // A paragraph without any w:t still adds an empty string, so the count includes every paragraph.
  for (const auto& p : doc.select_nodes("//w:p")) {
    std::string text;
    for (const auto& t : p.node().select_nodes(".//w:t")) text += t.node().text().get();
    out.push_back(text);
  }
  return out;
}

// The title and the header line become the first two paragraphs, followed by one paragraph per
// transcript line written as "[clock] name: text". The second line starts at 65 s, shown as
// 00:01:05, and its SPEAKER_01 is replaced by the mapped name Clerk, while the unmapped SPEAKER_00
// stays as it is.
TEST(DocxWriter, PackageHasTheFivePartsAndEscapedText) {
  TempDir dir;
  DocxContent content;
  content.title = "Council & <Budget>";
  content.header_lines = {"Duration: 00:01:10"};
  // The three lines cover XML metacharacters together with leading blanks, multi-byte UTF-8 in
  // several scripts, and the control byte 0x07, which XML 1.0 text cannot hold.
  content.lines = {{0, 2, "SPEAKER_00", "  leading blanks & \"quotes\" <tag>"},
                   {65, 70, "SPEAKER_01", "Grüße, straße, café, 会議, Ωμέγα"},
                   {80, 81, "SPEAKER_00", "bell\x07 character"}};
  content.names = {{"SPEAKER_01", "Clerk"}};
  const auto path = dir / "out.docx";
  ASSERT_EQ(write_docx(path, content), "");
  // A successful write must leave no out.docx.part next to the output.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.docx.part"));

  int err = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(archive, nullptr) << "not a zip archive";
  // Each of these five parts must exist and parse on its own; an empty entry counts as missing.
  for (const char* part :
       {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/styles.xml", "word/_rels/document.xml.rels"}) {
    const std::string xml = read_zip_entry(archive, part);
    ASSERT_FALSE(xml.empty()) << part;
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml.c_str())) << part << " is not well-formed XML";
  }
  const std::string document = read_zip_entry(archive, "word/document.xml");
  zip_close(archive);

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(document.c_str()));
  const auto paras = paragraphs(doc);
  ASSERT_EQ(paras.size(), 5u);
  EXPECT_EQ(paras[0], "Council & <Budget>");
  EXPECT_EQ(paras[1], "Duration: 00:01:10");
  EXPECT_EQ(paras[2], "[00:00:00] SPEAKER_00:   leading blanks & \"quotes\" <tag>");
  EXPECT_EQ(paras[3], "[00:01:05] Clerk: Grüße, straße, café, 会議, Ωμέγα");
  // The bell byte comes out as a space, so two spaces separate the words; the line starts at 80 s,
  // which is shown as 00:01:20.
  EXPECT_EQ(paras[4], "[00:01:20] SPEAKER_00: bell  character");

  // Runs that begin or end with a blank keep them only with xml:space="preserve".
  for (const auto& t : doc.select_nodes("//w:t")) {
    const std::string text = t.node().text().get();
    // Only runs with a blank at either edge are checked. An absent attribute gives an empty value,
    // which fails the comparison.
    if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) {
      EXPECT_STREQ(t.node().attribute("xml:space").value(), "preserve") << "run '" << text << "'";
    }
  }
}

// The path is filled with 100,000 bytes first, so a writer that overwrote in place without
// truncating would leave a larger file. The result must be smaller and must be an archive with
// exactly the five parts.
TEST(DocxWriter, ReplacesAnExistingFileWhole) {
  TempDir dir;
  const auto path = dir / "x.docx";
  std::ofstream(path) << std::string(100000, 'z');
  DocxContent content;
  content.lines = {{0, 1, "S", "short"}};
  ASSERT_EQ(write_docx(path, content), "");
  EXPECT_LT(std::filesystem::file_size(path), 100000u);
  int err = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(zip_get_num_entries(archive, 0), 5);
  zip_close(archive);
}

// A path inside a folder that does not exist must make write_docx return a non-empty reason.
TEST(DocxWriter, UnwritableFolderGivesAReason) {
  DocxContent content;
  const std::string error = write_docx("/nonexistent-folder/x.docx", content);
  EXPECT_FALSE(error.empty());
}

// Word and LibreOffice move a paragraph marked keepNext to the next page with the one after
// it, so an item's heading is never left alone at a page's foot.
TEST(RichDocxWriter, HeadingsAndOnlyHeadingsKeepWithTheNextParagraph) {
  TempDir dir;
  RichDocument doc;
  // There are two headings, each followed by a different kind of block. The title, subtitle,
  // indented and note blocks show that no other kind gets keepNext. The roll-call paragraph is
  // split into two runs.
  doc.blocks = {{BlockKind::Title, {{"Council"}}},         {BlockKind::Subtitle, {{"Minutes"}}},
                {BlockKind::Heading, {{"Roll Call"}}},     {BlockKind::Paragraph, {{"Present: ", true}, {"Ann"}}},
                {BlockKind::Heading, {{"1. Budget"}}},     {BlockKind::Indented, {{"MOTION: Adopt"}}},
                {BlockKind::Note, {{"No recording."}}}};
  const auto path = dir / "minutes.docx";
  ASSERT_TRUE(write_rich_docx(path, doc));
  int err = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(archive, nullptr);
  const std::string xml = read_zip_entry(archive, "word/document.xml");
  zip_close(archive);
  pugi::xml_document parsed;
  ASSERT_TRUE(parsed.load_string(xml.c_str()));
  std::vector<std::pair<std::string, bool>> kept;
  // Only top-level body paragraphs are collected. A paragraph counts as kept when its w:pPr has a
  // w:keepNext child, and its runs are joined, so "Present: " plus "Ann" compares as one string.
  for (const auto& p : parsed.select_nodes("//w:body/w:p")) {
    std::string text;
    for (const auto& t : p.node().select_nodes(".//w:t")) text += t.node().text().get();
    kept.emplace_back(text, !p.node().child("w:pPr").child("w:keepNext").empty());
  }
  EXPECT_EQ(kept, (std::vector<std::pair<std::string, bool>>{{"Council", false},
                                                             {"Minutes", false},
                                                             {"Roll Call", true},
                                                             {"Present: Ann", false},
                                                             {"1. Budget", true},
                                                             {"MOTION: Adopt", false},
                                                             {"No recording.", false}}));
}

}  // namespace
}  // namespace quorvel
