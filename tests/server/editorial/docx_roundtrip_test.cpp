// The merged DOCX goes out, is edited as a word processor would, and comes back with
// its texts, speakers and times; LibreOffice and ffprobe read the exports.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <zip.h>
#include <pugixml.hpp>

#include "command_output.h"
#include "core/out_of_space.h"
#include "editorial_fixture.h"

namespace quorvel::testing {
namespace {

json line(double start, double end, const std::string& speaker, const std::string& text) {
  return {{"start", start}, {"end", end}, {"speaker", speaker}, {"text", text}};
}

const json kTranscript = json::array({
    line(0, 4, "Chair", "Call the meeting to order please"),
    line(5, 9, "Clerk", "The first item is the library budget"),
    line(9.5, 13, "Clerk", "which was sent to members last week"),
    line(14, 17, "Chair", "Is there any discussion on the item"),
    line(18, 22, "Member", "I move that we approve the budget"),
    line(23, 26, "Chair", "The motion carries unanimously"),
});

// One reviewed part holding the whole transcript, merged.
struct Merged : EditorialFixture {
  fs::path docx;
  Merged() {
    segment("part1.mp4", SegmentStatus::Reviewed, "Anna", 30, kTranscript);
    const auto r = post("/api/editorial/documents/" + doc_id + "/merge");
    EXPECT_EQ(r.status, 200) << r.body;
    docx = data / "editorial" / doc_id / body_json(r)["export_files"]["docx"].get<std::string>();
  }
  http::Response upload(const fs::path& file, const std::string& editor = "Anna") {
    // The session hands the handler an upload already on disk; so does this.
    const fs::path copy = data / "upload.part";
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    http::Request req;
    req.method = "POST";
    req.path = "/api/editorial/documents/" + doc_id + "/upload-docx";
    req.target = req.path + "?editor_name=" + editor;
    req.query["editor_name"] = editor;
    req.files.push_back({"file", "edited.docx", "application/octet-stream", copy, fs::file_size(copy)});
    auto m = router.match("POST", req.path);
    EXPECT_EQ(m.kind, http::RouteMatch::Found);
    req.params = m.params;
    return http::Router::invoke(*m.route, req);
  }
  json merged_lines() { return *store.document(doc_id)->merged; }
};

std::string read_entry(const fs::path& docx, const char* name) {
  int err = 0;
  zip_t* z = zip_open(docx.c_str(), ZIP_RDONLY, &err);
  if (!z) return {};
  zip_stat_t st;
  std::string data;
  if (zip_stat(z, name, 0, &st) == 0) {
    zip_file_t* f = zip_fopen(z, name, 0);
    data.resize(st.size);
    zip_fread(f, data.data(), st.size);
    zip_fclose(f);
  }
  zip_discard(z);
  return data;
}

void replace_entry(const fs::path& docx, const char* name, const std::string& data) {
  int err = 0;
  zip_t* z = zip_open(docx.c_str(), 0, &err);
  ASSERT_NE(z, nullptr);
  zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
  ASSERT_GE(zip_file_add(z, name, src, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(z), 0);
}

// Edits the body as a word processor would: new runs, a joined paragraph, one gone, one added.
void edit_like_a_word_processor(const fs::path& docx) {
  pugi::xml_document doc;
  const std::string xml = read_entry(docx, "word/document.xml");
  ASSERT_TRUE(doc.load_string(xml.c_str()));
  auto body = doc.child("w:document").child("w:body");
  std::vector<pugi::xml_node> ps;
  for (auto p : body.children("w:p")) ps.push_back(p);
  ASSERT_EQ(ps.size(), 6u);
  auto runs_text = [](pugi::xml_node p, const std::string& text) {
    // The tag stays in its bold run; the words become runs of their own, split mid-sentence.
    auto r = p.child("w:r").next_sibling("w:r");
    while (r) {
      auto next = r.next_sibling("w:r");
      p.remove_child(r);
      r = next;
    }
    const auto half = text.find(' ', text.size() / 2);
    for (const auto& piece : {text.substr(0, half), text.substr(half)}) {
      auto t = p.append_child("w:r").append_child("w:t");
      t.append_attribute("xml:space") = "preserve";
      t.text().set(piece.c_str());
    }
  };
  runs_text(ps[0], "Call this meeting to order now");
  // Join paragraph 3 onto paragraph 2 (its words without its tag).
  auto tail = ps[2].child("w:r").next_sibling("w:r");
  auto space = ps[1].append_child("w:r").append_child("w:t");
  space.append_attribute("xml:space") = "preserve";
  space.text().set(" ");
  for (; tail; tail = tail.next_sibling("w:r")) ps[1].append_copy(tail);
  body.remove_child(ps[2]);
  body.remove_child(ps[3]);
  auto added = body.insert_child_after("w:p", ps[4]);
  added.append_child("w:r").append_child("w:t").text().set("[Treasurer] Funds are available");
  auto last = body.insert_child_after("w:p", ps[5]);
  auto tab = last.append_child("w:r");
  tab.append_child("w:t").text().set("Thank");
  tab.append_child("w:tab");
  tab.append_child("w:t").text().set("you all");
  auto deleted = last.append_child("w:del").append_child("w:r").append_child("w:delText");
  deleted.text().set(" removed words");
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw);
  replace_entry(docx, "word/document.xml", out.str());
}

TEST(DocxRoundTrip, AnEditedDocumentComesBackWithItsSpeakersAndTimes) {
  Merged f;
  const fs::path edited = f.data / "edited.docx";
  fs::copy_file(f.docx, edited);
  edit_like_a_word_processor(edited);

  const auto r = f.upload(edited);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(body_json(r)["total_segments"], 6);
  EXPECT_TRUE(body_json(r)["export_files"].contains("docx"));

  const json lines = f.merged_lines();
  struct Want {
    const char* speaker;
    const char* text;
    double start, end;
  };
  const std::vector<Want> want = {
      {"Chair", "Call this meeting to order now", 0, 4},
      {"Clerk", "The first item is the library budget which was sent to members last week", 5, 13},
      {"Member", "I move that we approve the budget", 18, 22},
      {"Treasurer", "Funds are available", 22, 23},  // only new words: between its neighbours
      {"Chair", "The motion carries unanimously", 23, 26},
      {"Chair", "Thank you all", 26, 26},  // no tag keeps the speaker before it
  };
  ASSERT_EQ(lines.size(), want.size()) << lines.dump(1);
  double last_start = 0, last_end = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i]["speaker"], want[i].speaker);
    EXPECT_EQ(lines[i]["text"], want[i].text);
    EXPECT_NEAR(lines[i]["start"].get<double>(), want[i].start, 0.01);
    EXPECT_NEAR(lines[i]["end"].get<double>(), want[i].end, 0.01);
    EXPECT_GE(lines[i]["start"].get<double>(), last_start);
    EXPECT_GE(lines[i]["start"].get<double>(), last_end - 1e-9);
    EXPECT_GE(lines[i]["end"].get<double>(), lines[i]["start"].get<double>());
    last_start = lines[i]["start"].get<double>();
    last_end = lines[i]["end"].get<double>();
  }

  // Exported again from the imported lines, and read back unchanged a second time.
  const auto again = f.upload(f.docx);
  ASSERT_EQ(again.status, 200) << again.body;
  const json second = f.merged_lines();
  ASSERT_EQ(second.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(second[i]["text"], lines[i]["text"]);
    EXPECT_NEAR(second[i]["start"].get<double>(), lines[i]["start"].get<double>(), 0.002);
    EXPECT_NEAR(second[i]["end"].get<double>(), lines[i]["end"].get<double>(), 0.002);
  }
}

struct BadUpload {
  const char* name;
  std::function<void(const fs::path& from_docx, const fs::path& out)> make;
};
class BadUploads : public ::testing::TestWithParam<BadUpload> {};

TEST_P(BadUploads, AreRefusedAndChangeNothing) {
  Merged f;
  const json before = f.merged_lines();
  const std::string txt_before = read_file(f.docx.parent_path() / "Council.txt");
  const fs::path bad = f.data / "bad.docx";
  GetParam().make(f.docx, bad);
  const auto r = f.upload(bad);
  EXPECT_EQ(r.status, 400) << r.body;
  EXPECT_FALSE(body_json(r).value("detail", std::string()).empty());
  EXPECT_EQ(f.merged_lines(), before);
  EXPECT_EQ(read_file(f.docx.parent_path() / "Council.txt"), txt_before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadUploads,
    ::testing::Values(BadUpload{"plain_text",
                                [](const fs::path&, const fs::path& out) {
                                  std::ofstream(out) << "[Chair] not a document";
                                }},
                      BadUpload{"zip_without_body",
                                [](const fs::path&, const fs::path& out) {
                                  int err = 0;
                                  zip_t* z = zip_open(out.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
                                  static const std::string data = "hello";
                                  zip_file_add(z, "readme.txt", zip_source_buffer(z, data.data(), data.size(), 0), 0);
                                  zip_close(z);
                                }},
                      BadUpload{"only_empty_paragraphs",
                                [](const fs::path& docx, const fs::path& out) {
                                  fs::copy_file(docx, out);
                                  replace_entry(
                                      out, "word/document.xml",
                                      "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/"
                                      "wordprocessingml/2006/main\"><w:body><w:p/><w:p><w:r><w:t> </w:t></w:r></w:p>"
                                      "</w:body></w:document>");
                                }},
                      BadUpload{"broken_xml",
                                [](const fs::path& docx, const fs::path& out) {
                                  fs::copy_file(docx, out);
                                  replace_entry(out, "word/document.xml", "<w:document><w:body><w:p>");
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocxRoundTrip, AFullDiskWhileExportingAnswers507AndKeepsTheTranscript) {
  Merged f;
  const json before = f.merged_lines();
  const fs::path edited = f.data / "edited.docx";
  fs::copy_file(f.docx, edited);
  edit_like_a_word_processor(edited);
  // The text export's temporary name leads to a device that is always full.
  fs::create_symlink("/dev/full", f.docx.parent_path() / "Council.txt.part");
  const auto r = f.upload(edited);
  EXPECT_EQ(r.status, 507) << r.body;
  EXPECT_EQ(body_json(r).value("detail", std::string()), kDiskFullDetail);
  EXPECT_EQ(f.merged_lines(), before);
}

TEST(DocxRoundTrip, AnEditorNameWithControlCharactersIsRefused) {
  Merged f;
  const json before = f.merged_lines();
  const auto r = f.upload(f.docx, std::string("Anna\0\n[forged log line]", 23));
  EXPECT_EQ(r.status, 400) << r.body;
  EXPECT_NE(body_json(r).value("detail", std::string()).find("control characters"), std::string::npos) << r.body;
  EXPECT_EQ(f.merged_lines(), before);
}

TEST(DocxRoundTrip, UploadBeforeMergeIsRefused) {
  EditorialFixture f;
  f.segment("part1.mp4", SegmentStatus::Reviewed, "Anna", 30, kTranscript);
  Merged other;  // a real DOCX to send
  const fs::path copy = f.data / "upload.part";
  fs::copy_file(other.docx, copy);
  http::Request req;
  req.method = "POST";
  req.path = "/api/editorial/documents/" + f.doc_id + "/upload-docx";
  req.files.push_back({"file", "x.docx", "", copy, fs::file_size(copy)});
  auto m = f.router.match("POST", req.path);
  req.params = m.params;
  EXPECT_EQ(http::Router::invoke(*m.route, req).status, 409);
}

TEST(Exports, LibreOfficeReadsEveryLineOfTheDocx) {
  Merged f;
  const fs::path out = f.data / "lo";
  fs::create_directories(out);
  run("HOME=" + out.string() + " soffice -env:UserInstallation=file://" + (out / "profile").string() +
      " --headless --convert-to txt:Text --outdir " + out.string() + " " + f.docx.string() + " 2>&1");
  const std::string text = read_file(out / (f.docx.stem().string() + ".txt"));
  ASSERT_FALSE(text.empty()) << "LibreOffice did not convert the document";
  for (const auto& l : kTranscript) {
    const std::string expected = "[" + l["speaker"].get<std::string>() + "] " + l["text"].get<std::string>();
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin:\n" << text;
  }
}

TEST(Exports, ADocumentSavedAgainByLibreOfficeReadsBackWithItsTimes) {
  Merged f;
  const fs::path out = f.data / "lo";
  fs::create_directories(out / "saved");
  run("HOME=" + out.string() + " soffice -env:UserInstallation=file://" + (out / "profile").string() +
      " --headless --convert-to docx:\"MS Word 2007 XML\" --outdir " + (out / "saved").string() + " " +
      f.docx.string() + " 2>&1");
  const fs::path saved = out / "saved" / f.docx.filename();
  ASSERT_TRUE(fs::exists(saved)) << "LibreOffice did not save the document";
  const auto r = f.upload(saved);
  ASSERT_EQ(r.status, 200) << r.body;
  const json lines = f.merged_lines();
  ASSERT_EQ(lines.size(), kTranscript.size()) << lines.dump(1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["speaker"], kTranscript[i]["speaker"]);
    EXPECT_EQ(lines[i]["text"], kTranscript[i]["text"]);
    EXPECT_NEAR(lines[i]["start"].get<double>(), kTranscript[i]["start"].get<double>(), 0.01);
    EXPECT_NEAR(lines[i]["end"].get<double>(), kTranscript[i]["end"].get<double>(), 0.01);
  }
}

TEST(Exports, FfprobeReadsTheCaptionFiles) {
  Merged f;
  for (const auto& [format, codec] : {std::pair{"srt", "subrip"}, std::pair{"vtt", "webvtt"}}) {
    const fs::path file = f.docx.parent_path() / (std::string("Council.") + format);
    const std::string out =
        run("ffprobe -v error -count_packets -show_entries stream=codec_name,nb_read_packets -of "
            "csv=p=0 " +
            file.string() + " 2>&1");
    EXPECT_EQ(out, std::string(codec) + "," + std::to_string(kTranscript.size()) + "\n") << format;
  }
}

}  // namespace
}  // namespace quorvel::testing
