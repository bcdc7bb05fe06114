// The merged DOCX goes out, is edited as a word processor would, and comes back with
// its texts, speakers and times; LibreOffice and ffprobe read the exports.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <SQLiteCpp/Statement.h>
#include <zip.h>
#include <pugixml.hpp>

#include "command_output.h"
#include "core/out_of_space.h"
#include "database_access.h"
#include "config/watch_config.h"
#include "documents/docx_reader.h"
#include "documents/writers.h"
#include "editorial_fixture.h"
#include "full_disk.h"
#include "store/watch_store.h"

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

http::Response upload_docx(EditorialFixture& f, const fs::path& file, const std::string& editor = "Anna") {
  // The session hands the handler an upload already on disk; so does this.
  const fs::path copy = f.data / "upload.part";
  fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
  http::Request req;
  req.method = "POST";
  req.path = "/api/editorial/documents/" + f.doc_id + "/upload-docx";
  req.target = req.path + "?editor_name=" + editor;
  req.query["editor_name"] = editor;
  req.files.push_back({"file", "edited.docx", "application/octet-stream", copy, fs::file_size(copy)});
  auto m = f.router.match("POST", req.path);
  EXPECT_EQ(m.kind, http::RouteMatch::Found);
  req.params = m.params;
  return http::Router::invoke(*m.route, req);
}

void edit_like_a_word_processor(const fs::path& docx);

// One reviewed part holding the whole transcript, merged.
struct Merged : EditorialFixture {
  fs::path docx;
  struct Skip {};
  explicit Merged(Skip) {}
  Merged() {
    segment("part1.mp4", SegmentStatus::Reviewed, "Anna", 30, kTranscript);
    const auto r = post("/api/editorial/documents/" + doc_id + "/merge");
    EXPECT_EQ(r.status, 200) << r.body;
    docx = data / "editorial" / doc_id / body_json(r)["export_files"]["docx"].get<std::string>();
  }
  http::Response upload(const fs::path& file, const std::string& editor = "Anna") {
    return upload_docx(*this, file, editor);
  }
  // The merged DOCX as a word processor would save it after editing.
  fs::path edited_copy() {
    const fs::path edited = data / "edited.docx";
    fs::copy_file(docx, edited, fs::copy_options::overwrite_existing);
    edit_like_a_word_processor(edited);
    return edited;
  }
  json merged_lines() { return *store.document(doc_id)->merged; }
  http::Response merge() { return post("/api/editorial/documents/" + doc_id + "/merge"); }
  // The document's lines as the transcript search holds them.
  std::vector<std::string> indexed_texts() {
    std::vector<std::string> out;
    SQLite::Statement q(DatabaseTestAccess::handle(db),
                        "SELECT text FROM search_lines WHERE document_id = :d ORDER BY start_time, id");
    q.bind(":d", doc_id);
    while (q.executeStep()) out.push_back(q.getColumn(0).getString());
    return out;
  }
  // Every file of the export folder with its bytes.
  std::map<std::string, std::string> export_folder() {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(docx.parent_path()))
      out[e.path().filename().string()] = e.is_regular_file() ? read_file(e.path()) : "(folder)";
    return out;
  }
};

// A body that reads "[Chair] <text>" in one paragraph, inside `depth` elements of `wrapper`.
std::string nested_body(std::size_t depth, const std::string& text, bool inside_paragraph) {
  std::string xml =
      "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
      "main\"><w:body>";
  const std::string run = "<w:r><w:t>[Chair] " + text + "</w:t></w:r>";
  if (inside_paragraph) xml += "<w:p>";
  for (std::size_t i = 0; i < depth; ++i) xml += inside_paragraph ? "<w:ins>" : "<w:sdt>";
  xml += inside_paragraph ? run : "<w:p>" + run + "</w:p>";
  for (std::size_t i = 0; i < depth; ++i) xml += inside_paragraph ? "</w:ins>" : "</w:sdt>";
  if (inside_paragraph) xml += "</w:p>";
  return xml + "</w:body></w:document>";
}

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

// A body of one run per paragraph, as a word processor saves a document typed afresh.
std::string body_of(const std::vector<std::string>& paragraphs) {
  std::string xml =
      "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
      "main\"><w:body>";
  for (const auto& p : paragraphs) xml += "<w:p><w:r><w:t xml:space=\"preserve\">" + p + "</w:t></w:r></w:p>";
  return xml + "</w:body></w:document>";
}

// Two parts that overlap by 2 s (the second starts at 28 s), merged; a line of the second
// part said in the overlap was heard in the first and is no part of the merge.
struct TwoParts : Merged {
  std::string part1, part2;
  static void overlap_by(Database& db, double seconds) {
    WatchStore watch(db);
    auto config = watch_config_from_stored(watch.config());
    config.editorial_overlap_seconds = seconds;
    watch.set_config(watch_config_to_json(config));
  }
  // The fixture's own single part is not wanted: a document of its own.
  TwoParts() : Merged(Skip{}) {
    doc_id = store.document_for_folder("/watch/in/Sitting", "Sitting").id;
    overlap_by(db, 2);
    part1 = segment("part1.mp4", SegmentStatus::Reviewed, "Anna", 30,
                    json::array({line(0, 4, "Chair", "Call the meeting to order please"),
                                 line(5, 9, "Clerk", "The first item is the library budget"),
                                 line(9.5, 13, "Clerk", "which was sent to members last week"),
                                 line(26, 29.5, "Chair", "Is there any discussion on the item")}));
    part2 = segment("part2.mp4", SegmentStatus::Reviewed, "Bob", 30,
                    json::array({line(0.2, 1.5, "Chair", "discussion on the item"),
                                 line(4, 8, "Member", "I move that we approve the budget"),
                                 line(9, 12, "Chair", "The motion carries unanimously")}));
    const auto r = merge();
    EXPECT_EQ(r.status, 200) << r.body;
    docx = data / "editorial" / doc_id / body_json(r)["export_files"]["docx"].get<std::string>();
  }
  // Each segment's lines as "View" shows them.
  std::map<std::string, json> segment_lines() {
    std::map<std::string, json> out;
    for (const auto& seg : get("/api/editorial/documents/" + doc_id + "/segments"))
      out[seg["id"]] = seg["transcript_segments"];
    return out;
  }
};

std::vector<std::string> said(const json& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l["speaker"].get<std::string>() + ": " + l["text"].get<std::string>());
  return out;
}

// A segment's share of lines of the whole recording: those from its offset to the next
// one's, in its own time.
json share_of(const json& merged, double from, double until) {
  json out = json::array();
  for (auto l : merged) {
    if (l["start"].get<double>() < from || l["start"].get<double>() >= until) continue;
    l["start"] = l["start"].get<double>() - from;
    l["end"] = l["end"].get<double>() - from;
    out.push_back(l);
  }
  return out;
}

void expect_lines_equal(const json& got, const json& want) {
  ASSERT_EQ(said(got), said(want)) << got.dump(1);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i]["start"].get<double>(), want[i]["start"].get<double>(), 0.002) << i;
    EXPECT_NEAR(got[i]["end"].get<double>(), want[i]["end"].get<double>(), 0.002) << i;
  }
}

// Word edits (speakers renamed, lines reworded and deleted) go into the parts' own lines, so
// that "View" on a part shows them and a merge after a further part was added keeps them.
TEST(DocxRoundTrip, WordEditsSurviveAPartAddedAndMergedAfterThem) {
  TwoParts f;
  const std::vector<std::string> edited = {
      "[Chair] Call this meeting to order now",               // reworded
      "[Town Clerk] The first item is the library budget",    // renamed; the next line deleted
      "[Mayor] Is there any discussion on the item",          // renamed
      "[Councillor Reyes] I move that we approve the amended budget",  // renamed and reworded
      "[Mayor] The motion carries unanimously",
  };
  const fs::path upload = f.data / "edited.docx";
  fs::copy_file(f.docx, upload);
  replace_entry(upload, "word/document.xml", body_of(edited));
  const auto r = f.upload(upload);
  ASSERT_EQ(r.status, 200) << r.body;

  const std::vector<std::string> words_edits = {
      "Chair: Call this meeting to order now", "Town Clerk: The first item is the library budget",
      "Mayor: Is there any discussion on the item", "Councillor Reyes: I move that we approve the amended budget",
      "Mayor: The motion carries unanimously"};
  const json imported = f.merged_lines();
  ASSERT_EQ(said(imported), words_edits);
  // The lines keep their times: the second part's two lines from 28 s on.
  const std::vector<std::pair<double, double>> times = {{0, 4}, {5, 9}, {26, 29.5}, {32, 36}, {37, 40}};
  for (std::size_t i = 0; i < times.size(); ++i) {
    EXPECT_NEAR(imported[i]["start"].get<double>(), times[i].first, 0.01) << i;
    EXPECT_NEAR(imported[i]["end"].get<double>(), times[i].second, 0.01) << i;
  }
  // "View" shows each part's share at once, in the part's own time.
  auto parts = f.segment_lines();
  expect_lines_equal(parts[f.part1], share_of(imported, 0, 28));
  expect_lines_equal(parts[f.part2], share_of(imported, 28, 1e9));

  // A clerk drops a further file in; it is transcribed and reviewed, and the document merged.
  const auto part3 = f.segment("part3.mp4", SegmentStatus::Reviewed, "Anna", 20,
                               json::array({line(5, 8, "Chair", "Any other business")}));
  EXPECT_EQ(f.get("/api/editorial/documents/" + f.doc_id)["status"], "review");
  const auto merged = f.merge();
  ASSERT_EQ(merged.status, 200) << merged.body;

  auto everything = words_edits;
  everything.push_back("Chair: Any other business");
  const json lines = f.merged_lines();
  EXPECT_EQ(said(lines), everything);
  // Every export says so, the search finds it, and each part's lines are its share.
  const fs::path dir = f.docx.parent_path();
  const auto read_back = read_docx_paragraphs(dir / "Sitting.docx");
  ASSERT_TRUE(read_back);
  const std::vector<std::string>& paragraphs = *read_back;
  std::vector<std::string> tagged;
  for (const auto& l : lines)
    tagged.push_back("[" + l["speaker"].get<std::string>() + "] " + l["text"].get<std::string>());
  EXPECT_EQ(paragraphs, tagged);
  const std::string txt = read_file(dir / "Sitting.txt");
  for (const auto& l : everything) EXPECT_NE(txt.find(l), std::string::npos) << l << "\nin:\n" << txt;
  EXPECT_EQ(txt.find("which was sent"), std::string::npos) << txt;
  for (const char* caption : {"Sitting.srt", "Sitting.vtt"}) {
    const std::string c = read_file(dir / caption);
    EXPECT_NE(c.find("amended budget"), std::string::npos) << caption;
    EXPECT_EQ(c.find("which was sent"), std::string::npos) << caption;
  }
  std::vector<std::string> texts;
  for (const auto& l : lines) texts.push_back(l["text"]);
  EXPECT_EQ(f.indexed_texts(), texts);
  parts = f.segment_lines();
  expect_lines_equal(parts[f.part1], share_of(lines, 0, 28));
  expect_lines_equal(parts[f.part2], share_of(lines, 28, 56));
  expect_lines_equal(parts[part3], share_of(lines, 56, 1e9));
  EXPECT_NEAR(lines.back()["start"].get<double>(), 61, 0.01);
}

// A paragraph lies in the part where it starts, unless it lies wholly in the overlap of the
// part after it, which a merge would drop as heard before: then in the part before.
TEST(DocxRoundTrip, ParagraphsInTheOverlapGoToThePartAMergeKeepsThemFrom) {
  TwoParts f;
  // The overlap's line of the first part (26-29.5 s) made two: the second lies from 28.3 s
  // on, wholly inside the overlap.
  const std::vector<std::string> edited = {
      "[Chair] Call the meeting to order please", "[Clerk] The first item is the library budget",
      "[Clerk] which was sent to members last week", "[Chair] Is there any discussion", "[Chair] on the item",
      "[Member] I move that we approve the budget", "[Chair] The motion carries unanimously"};
  const fs::path upload = f.data / "edited.docx";
  fs::copy_file(f.docx, upload);
  replace_entry(upload, "word/document.xml", body_of(edited));
  ASSERT_EQ(f.upload(upload).status, 200);
  const json imported = f.merged_lines();
  ASSERT_EQ(imported.size(), edited.size());
  ASSERT_GE(imported[4]["start"].get<double>(), 28) << imported.dump(1);
  auto parts = f.segment_lines();
  EXPECT_EQ(parts[f.part1].size(), 5u) << parts[f.part1].dump(1);
  EXPECT_EQ(parts[f.part2].size(), 2u) << parts[f.part2].dump(1);
  // Merged again from the parts (a part added and taken away again), nothing is lost.
  const auto extra = f.segment("part3.mp4", SegmentStatus::Pending);
  f.store.fail_transcription(extra, "unreadable");
  ASSERT_TRUE(f.store.remove_failed_segment(extra));
  ASSERT_EQ(f.merge().status, 200);
  expect_lines_equal(f.merged_lines(), imported);
}

// Lines a part could never be saved with again are refused, naming the part, and change nothing.
TEST(DocxRoundTrip, LinesThatAPartCouldNotHoldAreRefused) {
  struct Case {
    const char* name;
    std::function<std::vector<std::string>()> paragraphs;
    int status;
    const char* says;
  };
  auto many = [](std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back("[Chair] Item " + std::to_string(i));
    return out;
  };
  const std::vector<Case> cases = {
      // More than both parts hold together: refused before the alignment.
      {"more_than_all_parts", [&] { return many(40001); }, 413, "2 part(s)"},
      // The first part's last line joined with one said minutes into a third part.
      {"running_past_its_part",
       [] {
         return std::vector<std::string>{"[Chair] Call the meeting to order please",
                                         "[Chair] Is there any discussion on the item the meeting is adjourned"};
       },
       400, "part 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TwoParts f;
    if (std::string(c.name) == "running_past_its_part") {
      // A third part, its line said two minutes in.
      f.segment("part3.mp4", SegmentStatus::Reviewed, "Anna", 300,
                json::array({line(150, 154, "Chair", "the meeting is adjourned")}));
      ASSERT_EQ(f.merge().status, 200);
    }
    const json before = f.merged_lines();
    const auto parts_before = f.segment_lines();
    const fs::path upload = f.data / "edited.docx";
    fs::copy_file(f.docx, upload);
    replace_entry(upload, "word/document.xml", body_of(c.paragraphs()));
    const auto r = f.upload(upload);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_NE(body_json(r).value("detail", std::string()).find(c.says), std::string::npos) << r.body;
    EXPECT_EQ(f.merged_lines(), before);
    EXPECT_EQ(f.segment_lines(), parts_before);
  }
}

// Paragraphs before the first tag are said by whoever began the transcript.
TEST(DocxRoundTrip, ParagraphsBeforeTheFirstTagKeepTheFirstSpeaker) {
  Merged f;
  const fs::path upload = f.data / "edited.docx";
  fs::copy_file(f.docx, upload);
  replace_entry(upload, "word/document.xml",
                body_of({"Call the meeting to order please", "The first item is the library budget",
                         "[Clerk] which was sent to members last week", "Is there any discussion on the item"}));
  ASSERT_EQ(f.upload(upload).status, 200);
  EXPECT_EQ(said(f.merged_lines()),
            (std::vector<std::string>{"Chair: Call the meeting to order please",
                                      "Chair: The first item is the library budget",
                                      "Clerk: which was sent to members last week",
                                      "Clerk: Is there any discussion on the item"}));
}

// Every line lies in the second part when the first takes no time: more than a part holds.
TEST(DocxRoundTrip, MoreLinesThanOnePartHoldsAreRefused) {
  Merged f{Merged::Skip{}};
  f.doc_id = f.store.document_for_folder("/watch/in/Short", "Short").id;
  TwoParts::overlap_by(f.db, 0);
  const auto first = f.segment("part1.mp4", SegmentStatus::Reviewed, "Anna", 0);
  const auto second = f.segment("part2.mp4", SegmentStatus::Reviewed, "Anna", 30, kTranscript);
  const auto merged = f.merge();
  ASSERT_EQ(merged.status, 200) << merged.body;
  f.docx = f.data / "editorial" / f.doc_id / body_json(merged)["export_files"]["docx"].get<std::string>();
  const json before = f.merged_lines();
  std::vector<std::string> paragraphs = {"[Chair] Call the meeting to order please"};
  for (int i = 0; i < 20000; ++i) paragraphs.push_back("[Chair] Item " + std::to_string(i));
  const fs::path upload = f.data / "edited.docx";
  fs::copy_file(f.docx, upload);
  replace_entry(upload, "word/document.xml", body_of(paragraphs));
  const auto r = f.upload(upload);
  EXPECT_EQ(r.status, 413) << r.body;
  EXPECT_NE(body_json(r).value("detail", std::string()).find("part 2"), std::string::npos) << r.body;
  EXPECT_EQ(f.merged_lines(), before);
  EXPECT_EQ(f.store.segment(first)->transcript, json::array());
  EXPECT_EQ(f.store.segment(second)->transcript, kTranscript);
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
  EXPECT_EQ(body_json(r).size(), 1u) << r.body;  // a reply that is JSON at all: the text in it is UTF-8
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
                      // Raw bytes that are no UTF-8 text, in a body that says nothing of its encoding.
                      BadUpload{"text_not_utf8",
                                [](const fs::path& docx, const fs::path& out) {
                                  fs::copy_file(docx, out);
                                  replace_entry(out, "word/document.xml",
                                                body_of({"[Chair] Call the meeting", "[Chair] to \xff\xfe order"}));
                                }},
                      BadUpload{"speaker_not_utf8",
                                [](const fs::path& docx, const fs::path& out) {
                                  fs::copy_file(docx, out);
                                  replace_entry(out, "word/document.xml", body_of({"[Ch\xc3" "air] Call the meeting"}));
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
  // The text export's temporary copy leads to a device that is always full.
  const FullDiskAt full(f.docx.parent_path() / "Council.txt");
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

TEST(DocxRoundTrip, DeeplyNestedXmlIsReadWithoutExhaustingTheStack) {
  for (const bool inside_paragraph : {false, true}) {
    SCOPED_TRACE(inside_paragraph ? "inside one paragraph" : "inside the body");
    Merged f;
    const fs::path deep = f.data / "deep.docx";
    fs::copy_file(f.docx, deep);
    // Far deeper than a thread's stack holds frames of a recursive walk.
    replace_entry(deep, "word/document.xml", nested_body(200000, "Call the meeting to order please", inside_paragraph));
    const auto r = f.upload(deep);
    ASSERT_EQ(r.status, 200) << r.body;
    const json lines = f.merged_lines();
    ASSERT_EQ(lines.size(), 1u) << lines.dump(1);
    EXPECT_EQ(lines[0]["text"], "Call the meeting to order please");
    EXPECT_EQ(lines[0]["speaker"], "Chair");
    EXPECT_NEAR(lines[0]["start"].get<double>(), 0, 0.01);
  }
}

std::string repeated(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Past the bounds an upload is refused as too large before it is aligned, and changes nothing.
TEST(DocxRoundTrip, UploadsPastTheBoundsAreRefusedAsTooLarge) {
  const std::string head =
      "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
      "main\"><w:body>";
  const std::string tail = "</w:body></w:document>";
  std::string many_words;
  for (int p = 0; p < 5; ++p) {
    many_words += "<w:p><w:r><w:t>";
    for (int w = 0; w < 50001; ++w) many_words += "w ";
    many_words += "</w:t></w:r></w:p>";
  }
  std::string many_paragraphs = "<w:p><w:r><w:t>[Chair] Call the meeting to order</w:t></w:r></w:p>";
  for (int p = 0; p < 50000; ++p) many_paragraphs += "<w:p/>";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"words", head + many_words + tail},
      {"paragraphs", head + many_paragraphs + tail},
      {"xml_bytes", head + "<w:p><w:r><w:t>[Chair] Hello</w:t></w:r></w:p>" + std::string((64u << 20) + 1, ' ') + tail},
      // Few bytes, but a parsed tree of most of a gigabyte were they read.
      {"elements", head + "<w:p><w:r><w:t>[Chair] Hello</w:t></w:r>" + repeated("<w:r/>", 1000000) + "</w:p>" + tail},
  };
  for (const auto& [name, xml] : cases) {
    SCOPED_TRACE(name);
    Merged f;
    const json before = f.merged_lines();
    const auto files_before = f.export_folder();
    const fs::path big = f.data / "big.docx";
    fs::copy_file(f.docx, big);
    replace_entry(big, "word/document.xml", xml);
    const auto r = f.upload(big);
    EXPECT_EQ(r.status, 413) << r.body;
    EXPECT_FALSE(body_json(r).value("detail", std::string()).empty());
    EXPECT_EQ(f.merged_lines(), before);
    EXPECT_EQ(f.export_folder(), files_before);
  }
}

// Makes every change of a document's record fail, as an unwritable database would.
void refuse_document_writes(Database& db) {
  DatabaseTestAccess::handle(db).exec(
      "CREATE TEMP TRIGGER refuse_writes BEFORE UPDATE ON editorial_documents BEGIN "
      "SELECT RAISE(ABORT, 'attempt to write a readonly database'); END");
}

// Whatever fails on the way, the transcript, its search lines and its files stay as they were.
TEST(DocxRoundTrip, AFailedUploadLeavesTranscriptSearchAndFilesAsTheyWere) {
  struct Case {
    const char* name;
    std::function<void(Merged&)> break_it;
  };
  const std::vector<Case> cases = {
      {"database_unwritable", [](Merged& f) { refuse_document_writes(f.db); }},
      {"one_export_cannot_be_replaced",
       [](Merged& f) {
         // The captions file became a folder: the other exports are written and then must not stay.
         const fs::path vtt = f.docx.parent_path() / "Council.vtt";
         fs::remove(vtt);
         fs::create_directories(vtt / "inside");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Merged f;
    const fs::path edited = f.edited_copy();
    c.break_it(f);
    const json before = f.merged_lines();
    const auto indexed_before = f.indexed_texts();
    const auto files_before = f.export_folder();
    const auto segments_before = f.store.segments(f.doc_id);
    ASSERT_EQ(indexed_before.size(), kTranscript.size());

    const auto r = f.upload(edited);
    EXPECT_GE(r.status, 500) << r.body;
    EXPECT_EQ(f.merged_lines(), before);
    const auto segments_after = f.store.segments(f.doc_id);
    ASSERT_EQ(segments_after.size(), segments_before.size());
    for (std::size_t i = 0; i < segments_after.size(); ++i)
      EXPECT_EQ(segments_after[i].transcript, segments_before[i].transcript) << i;
    EXPECT_EQ(f.indexed_texts(), indexed_before);
    EXPECT_EQ(f.export_folder(), files_before);  // the earlier exports, and no temporary file beside them
    EXPECT_EQ(f.store.document(f.doc_id)->status, editorial::DocumentStatus::Complete);
  }
}

TEST(DocxRoundTrip, TheExportsAreWrittenFromTheStoredTranscript) {
  Merged f;
  const auto r = f.upload(f.edited_copy());
  ASSERT_EQ(r.status, 200) << r.body;
  std::vector<TranscriptLine> stored;
  for (const auto& l : f.merged_lines())
    stored.push_back({l["start"].get<double>(), l["end"].get<double>(), l["speaker"].get<std::string>(),
                      l["text"].get<std::string>()});
  const fs::path dir = f.docx.parent_path();
  EXPECT_EQ(read_file(dir / "Council.txt"), write_txt(stored));
  EXPECT_EQ(read_file(dir / "Council.srt"), write_srt(stored));
  EXPECT_EQ(read_file(dir / "Council.vtt"), write_vtt(stored));
  EXPECT_EQ(f.indexed_texts().size(), stored.size());
  for (const auto& [name, bytes] : f.export_folder()) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

// A SQL function that holds the first statement calling it until released: a request
// caught in the middle of storing.
struct Hold {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, released = false;
  static void call(sqlite3_context* ctx, int, sqlite3_value**) {
    auto* h = static_cast<Hold*>(sqlite3_user_data(ctx));
    std::unique_lock lock(h->m);
    h->entered = true;
    h->cv.notify_all();
    h->cv.wait(lock, [&] { return h->released; });
    sqlite3_result_null(ctx);
  }
  void wait_entered() {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return entered; });
  }
  void release() {
    std::lock_guard lock(m);
    released = true;
    cv.notify_all();
  }
};

TEST(DocxRoundTrip, ASecondUploadOrMergeDuringAnUploadIsRefused) {
  Merged f;
  Hold hold;
  DatabaseTestAccess::handle(f.db).createFunction("hold_here", 0, false, &hold, &Hold::call);
  DatabaseTestAccess::handle(f.db).exec(
      "CREATE TEMP TRIGGER hold_store BEFORE UPDATE ON editorial_documents BEGIN SELECT hold_here(); END");
  const fs::path edited = f.edited_copy();
  const fs::path second = f.data / "second.docx";
  fs::copy_file(edited, second);

  auto first = std::async(std::launch::async, [&] { return f.upload(edited); });
  hold.wait_entered();
  // The others must be answered at once, not wait behind the first.
  auto others = std::async(std::launch::async, [&] { return std::pair{f.upload(second), f.merge()}; });
  const bool answered = others.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  hold.release();
  ASSERT_TRUE(answered) << "a second request waited for the first upload";
  const auto [upload, merge] = others.get();
  for (const auto* r : {&upload, &merge}) {
    EXPECT_EQ(r->status, 409) << r->body;
    EXPECT_FALSE(body_json(*r).value("detail", std::string()).empty());
  }
  const auto done = first.get();
  EXPECT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(f.merged_lines().size(), 6u);
}

TEST(DocxRoundTrip, AnUnmergedDocumentIsRefusedBeforeItsUploadIsRead) {
  EditorialFixture f;
  f.segment("part1.mp4", SegmentStatus::Reviewed, "Anna", 30, kTranscript);
  const fs::path junk = f.data / "notes.docx";
  std::ofstream(junk) << "not a document at all";
  const auto r = upload_docx(f, junk);
  EXPECT_EQ(r.status, 409) << r.body;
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
