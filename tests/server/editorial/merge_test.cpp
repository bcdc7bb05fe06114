// Natural order, overlap merging, and merge with its exports over the handlers.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>

#include <unistd.h>

#include "command_output.h"
#include "config/watch_config.h"
#include "core/out_of_space.h"
#include "database_access.h"
#include "editorial/export_names.h"
#include "editorial/natural_sort.h"
#include "editorial/overlap_merge.h"
#include "editorial_fixture.h"
#include "full_disk.h"
#include "statement_watch.h"
#include "store/watch_store.h"

namespace quorvel::testing {
namespace {

struct SortCase {
  std::vector<std::string> given, sorted;
};
class NaturalSort : public ::testing::TestWithParam<SortCase> {};

TEST_P(NaturalSort, OrdersAsPeopleCount) {
  auto names = GetParam().given;
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return editorial::natural_less(a, b); });
  EXPECT_EQ(names, GetParam().sorted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NaturalSort,
    ::testing::Values(SortCase{{"part10.mp4", "part2.mp4", "part1.mp4"}, {"part1.mp4", "part2.mp4", "part10.mp4"}},
                      SortCase{{"Part2.mp4", "part1.mp4", "PART3.mp4"}, {"part1.mp4", "Part2.mp4", "PART3.mp4"}},
                      SortCase{{"a-010.wav", "a-9.wav", "a-0100.wav"}, {"a-9.wav", "a-010.wav", "a-0100.wav"}},
                      SortCase{{"day1 part12", "day2 part1", "day1 part3"},
                               {"day1 part3", "day1 part12", "day2 part1"}},
                      SortCase{{"x", "x1", "x0"}, {"x", "x0", "x1"}}));

json line(double start, double end, const std::string& text, const std::string& speaker = "A") {
  return {{"start", start}, {"end", end}, {"speaker", speaker}, {"text", text}};
}

struct MergeCase {
  const char* name;
  std::vector<editorial::SegmentTranscript> segments;
  double overlap;
  std::vector<std::pair<double, std::string>> expected;  // start, text
};
class OverlapMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(OverlapMerge, PlacesSegmentsAndDropsWhatWasHeardTwice) {
  const json merged = editorial::merge_segments(GetParam().segments, GetParam().overlap);
  std::vector<std::pair<double, std::string>> got;
  for (const auto& l : merged) got.emplace_back(l["start"].get<double>(), l["text"].get<std::string>());
  EXPECT_EQ(got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OverlapMerge,
    ::testing::Values(MergeCase{"no_overlap",
                                {{10, json::array({line(1, 2, "a")})}, {5, json::array({line(0, 1, "b")})}},
                                0,
                                {{1, "a"}, {10, "b"}}},
                      // Segment 1 starts at 10 - 2 = 8; its line in [0, 2] was heard at the end of segment 0.
                      MergeCase{"inside_overlap_dropped",
                                {{10, json::array({line(8.5, 9.5, "end of one")})},
                                 {10, json::array({line(0.5, 1.5, "end of one"), line(3, 4, "two")})}},
                                2,
                                {{8.5, "end of one"}, {11, "two"}}},
                      // A line reaching past the overlap holds words not heard before: it stays.
                      MergeCase{"crossing_line_kept",
                                {{10, json::array({line(1, 2, "a")})}, {10, json::array({line(1.5, 3, "across")})}},
                                2,
                                {{1, "a"}, {9.5, "across"}}},
                      // Three parts: offsets 0, 20 - 3 and 40 - 6.
                      MergeCase{"three_parts",
                                {{20, json::array({line(0, 5, "one")})},
                                 {20, json::array({line(0, 2.5, "dup"), line(4, 6, "two")})},
                                 {15, json::array({line(1, 3, "dup"), line(3.5, 4, "three")})}},
                                3,
                                {{0, "one"}, {21, "two"}, {37.5, "three"}}},
                      MergeCase{
                          "empty_segment", {{5, json::array()}, {5, json::array({line(2, 3, "b")})}}, 1, {{6, "b"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OverlapMerge, TimedWordsAndUnknownKeysMoveWithTheirLine) {
  json l = line(3, 4, "hello there");
  l["words"] = {{{"word", "hello"}, {"start", 3.0}, {"end", 3.4}}, {{"word", "there"}, {"start", 3.5}, {"end", 4.0}}};
  l["note"] = "kept";
  const json merged = editorial::merge_segments({{30, json::array()}, {30, json::array({l})}}, 1.5);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_DOUBLE_EQ(merged[0]["start"].get<double>(), 31.5);
  EXPECT_DOUBLE_EQ(merged[0]["words"][1]["start"].get<double>(), 32.0);
  EXPECT_EQ(merged[0]["note"], "kept");
}

struct NameCase {
  std::string name, base;
};
class ExportNames : public ::testing::TestWithParam<NameCase> {};

// Letters of every script stay, as in the names the downloads suggest; what would break a
// path or a URL, or hide the file, does not.
TEST_P(ExportNames, KeepTheLettersOfEveryScriptAndNothingThatBreaksAPath) {
  const auto base = editorial::export_base(GetParam().name);
  EXPECT_EQ(base, GetParam().base);
  EXPECT_EQ(base.find_first_of("#?%/\\ \t\r\n"), std::string::npos) << base;
  EXPECT_NE(base.front(), '.');
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExportNames,
    ::testing::Values(NameCase{"Council #3 / 50% ? a\\b", "Council_3_50_a_b"}, NameCase{"...", "document"},
                      NameCase{"  ", "document"}, NameCase{"plain-name_1.2", "plain-name_1.2"},
                      NameCase{"Sitzung \xC3\x9C" "ber", "Sitzung_\xC3\x9C" "ber"},
                      NameCase{"R\xC3\xA9union \xD9\x85\xD8\xAC\xD9\x84\xD8\xB3",
                               "R\xC3\xA9union_\xD9\x85\xD8\xAC\xD9\x84\xD8\xB3"},
                      NameCase{"\xE8\xAD\xB0\xE4\xBC\x9A 2026", "\xE8\xAD\xB0\xE4\xBC\x9A_2026"},
                      NameCase{".hidden\x01name\x7F", "hidden_name"},
                      NameCase{std::string(60, 'a') + "\xC3\xA9" + std::string(60, 'b'),
                               std::string(60, 'a') + "\xC3\xA9" + std::string(38, 'b')},
                      NameCase{std::string(99, 'a') + "\xC3\xA9", std::string(99, 'a')}),
    [](const auto& info) { return "case_" + std::to_string(info.index); });

// A document of three reviewed parts, merged through the handler.
struct MergedDocument : EditorialFixture {
  std::string a, b, c;
  MergedDocument() {
    a = segment("part1.mp4", SegmentStatus::Reviewed, "Anna", 10,
                json::array({line(1, 3, "Call to order", "Chair"), line(8.5, 9.5, "First item", "Clerk")}));
    b = segment("part2.mp4", SegmentStatus::Reviewed, "Bob", 10,
                json::array({line(0.5, 1.5, "First item", "Clerk"), line(3, 5, "Motion carried", "Chair")}));
    c = segment("part3.mp4", SegmentStatus::Reviewed, "Anna", 6, json::array({line(4, 5, "Adjourned", "Chair")}));
    WatchStore watch(db);
    auto config = watch_config_from_stored(watch.config());
    config.editorial_overlap_seconds = 2.0;
    watch.set_config(watch_config_to_json(config));
  }
};

TEST(MergeApi, RefusedUntilEveryPartIsReviewed) {
  EditorialFixture f;
  f.segment("part1.mp4", SegmentStatus::Reviewed);
  f.segment("part2.mp4", SegmentStatus::InReview);
  const auto r = f.post("/api/editorial/documents/" + f.doc_id + "/merge");
  EXPECT_EQ(r.status, 409);
  EXPECT_NE(body_json(r)["detail"].get<std::string>().find("1 of 2"), std::string::npos) << r.body;
  EXPECT_EQ(f.get("/api/editorial/documents/" + f.doc_id)["status"], "review");
}

TEST(MergeApi, ASecondMergeWhileOneRunsIsRefused) {
  MergedDocument f;
  ASSERT_EQ(f.store.begin_merge(f.doc_id), EditorialStore::MergeStart::Started);
  const auto r = f.post("/api/editorial/documents/" + f.doc_id + "/merge");
  EXPECT_EQ(r.status, 409) << r.body;
  EXPECT_EQ(f.get("/api/editorial/documents/" + f.doc_id)["status"], "merging");
}

TEST(MergeApi, MergesWithOverlapAndServesExactlyItsFiles) {
  MergedDocument f;
  const auto r = f.post("/api/editorial/documents/" + f.doc_id + "/merge");
  ASSERT_EQ(r.status, 200) << r.body;
  const json files = body_json(r)["export_files"];
  EXPECT_EQ(files,
            (json{{"docx", "Council.docx"}, {"srt", "Council.srt"}, {"txt", "Council.txt"}, {"vtt", "Council.vtt"}}));
  const json doc = f.get("/api/editorial/documents/" + f.doc_id);
  EXPECT_EQ(doc["status"], "complete");
  EXPECT_TRUE(doc["completed_at"].is_string());

  const auto txt = call(f.router, "GET", "/api/editorial/documents/" + f.doc_id + "/download/Council.txt");
  ASSERT_EQ(txt.status, 200);
  ASSERT_TRUE(txt.file.has_value());
  EXPECT_EQ(txt.headers.at("content-disposition").rfind("attachment", 0), 0u);
  std::ifstream in(txt.file->path);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  // "First item" is said once; the second segment starts at 8 s, the third at 16 s.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 4) << all;
  EXPECT_NE(all.find("[00:00:11] Chair: Motion carried"), std::string::npos) << all;
  EXPECT_NE(all.find("[00:00:20] Chair: Adjourned"), std::string::npos) << all;
  EXPECT_EQ(all.find("First item"), all.rfind("First item")) << all;

  for (const char* name : {"Council.vtt", "Council.srt", "Council.docx"}) {
    const auto d = call(f.router, "GET", "/api/editorial/documents/" + f.doc_id + "/download/" + name);
    EXPECT_EQ(d.status, 200) << name;
    EXPECT_EQ(d.headers.count("content-disposition"), 1u) << name;
  }
  EXPECT_EQ(call(f.router, "GET", "/api/editorial/documents/" + f.doc_id + "/download/Other.vtt").status, 404);
}

TEST(MergeApi, TheRecordAndTheListCarryCountsAndStatesWithoutReadingTheLines) {
  MergedDocument f;
  ASSERT_EQ(f.post("/api/editorial/documents/" + f.doc_id + "/merge").status, 200);
  StatementWatch watch(DatabaseTestAccess::handle(f.db));
  const json doc = f.get("/api/editorial/documents/" + f.doc_id);
  const json list = f.get("/api/editorial/documents");
  // Nor the columns stored behind the merged lines, reached only through their pages.
  for (const char* column : {"editorial_documents.merged_json", "editorial_documents.exports_json",
                             "editorial_documents.captions_json", "editorial_segments.transcript_json"})
    EXPECT_EQ(watch.reads.count(column), 0u) << column;
  for (const json& d : {doc, list.at(0)}) {
    EXPECT_EQ(d["id"], f.doc_id);
    EXPECT_EQ(d["name"], "Council");
    EXPECT_EQ(d["status"], "complete");
    EXPECT_EQ(d["total_segments"], 3);
    EXPECT_EQ(d["reviewed_segments"], 3);
    EXPECT_TRUE(d["updated_at"].is_string());
    EXPECT_TRUE(d["created_at"].is_string());
    EXPECT_TRUE(d["completed_at"].is_string());
  }
  // The routes that hand out lines still read them, and the watch sees it.
  const json preview = f.get("/api/editorial/documents/" + f.doc_id + "/captions/preview");
  EXPECT_EQ(preview["total_cues"], 4) << preview.dump();
  EXPECT_EQ(watch.reads.count("editorial_documents.merged_json"), 1u);
}

TEST(MergeApi, ANameThatNeedsEncodingGetsSafeExportsAndItsCaptionNames) {
  EditorialFixture f;
  const std::string id = f.store.document_for_folder("/watch/in/Budget #2 50%", "Budget #2 50%").id;
  f.doc_id = id;
  f.segment("a.mp4", SegmentStatus::Reviewed, "Anna", 5, json::array({line(0, 1, "Hello")}));
  const auto r = f.post("/api/editorial/documents/" + id + "/merge");
  ASSERT_EQ(r.status, 200) << r.body;
  for (const auto& [format, name] : body_json(r)["export_files"].items()) {
    const std::string n = name;
    EXPECT_EQ(n.find_first_of("#?%/\\ "), std::string::npos) << n;
    EXPECT_EQ(call(f.router, "GET", "/api/editorial/documents/" + id + "/download/" + n).status, 200) << n;
  }
  // The caption names follow the document's name, as the page builds them.
  EXPECT_EQ(call(f.router, "GET", "/api/editorial/documents/" + id + "/download/Budget%20%232%2050%25.vtt").status,
            200);
  EXPECT_EQ(call(f.router, "GET", "/api/editorial/documents/" + id + "/download/Budget%20%232%2050%25.srt").status,
            200);
}

// The stored exports and the name each download suggests keep the letters, by one rule.
TEST(MergeApi, DownloadsSuggestTheDocumentsNameWithItsLetters) {
  EditorialFixture f;
  f.doc_id = f.store.document_for_folder("/watch/in/Zo\xC3\xAB M\xC3\xBCller", "Zo\xC3\xAB M\xC3\xBCller").id;
  f.segment("a.mp4", SegmentStatus::Reviewed, "Anna", 5, json::array({line(0, 1, "Hello")}));
  const auto r = f.post("/api/editorial/documents/" + f.doc_id + "/merge");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(body_json(r)["export_files"]["docx"], "Zo\xC3\xAB_M\xC3\xBCller.docx");
  for (const std::string ext : {"docx", "srt", "txt", "vtt"}) {
    const auto d =
        call(f.router, "GET", "/api/editorial/documents/" + f.doc_id + "/download/Zo%C3%AB_M%C3%BCller." + ext);
    ASSERT_EQ(d.status, 200) << ext;
    const std::string disposition = d.headers.at("content-disposition");
    EXPECT_NE(disposition.find("filename=\"Zoe_Muller." + ext + "\""), std::string::npos) << disposition;
    EXPECT_NE(disposition.find("filename*=UTF-8''Zo%C3%AB_M%C3%BCller." + ext), std::string::npos) << disposition;
  }
}

// A merged document whose transcript was then corrected from a Word document.
struct CorrectedDocument : MergedDocument {
  fs::path folder;
  json corrected = json::array({line(0, 4, "Call to order, as corrected in Word", "Chair")});
  CorrectedDocument() {
    const auto r = post("/api/editorial/documents/" + doc_id + "/merge");
    EXPECT_EQ(r.status, 200) << r.body;
    folder = data / "editorial" / doc_id;
    const auto d = store.document(doc_id);
    // As the DOCX upload stores it: the merged lines replaced, the first part holding them
    // (the others' lines were deleted in Word), the files kept.
    const auto placed = store.placement(doc_id);
    const ImportedLines lines{corrected.dump(), {{a, corrected.dump()}, {b, "[]"}, {c, "[]"}}};
    EXPECT_TRUE(store.replace_merged(doc_id, lines, *placed, d->exports, d->captions));
    std::ofstream(folder / "Council.txt") << "[00:00:00] Chair: Call to order, as corrected in Word\n";
  }
};

TEST(MergeApi, ACompleteDocumentIsNotMergedAgainSoItsWordEditsStay) {
  CorrectedDocument f;
  const auto r = f.post("/api/editorial/documents/" + f.doc_id + "/merge");
  EXPECT_EQ(r.status, 409) << r.body;
  EXPECT_NE(body_json(r).value("detail", std::string()).find("merged already"), std::string::npos) << r.body;
  EXPECT_EQ(*f.store.document(f.doc_id)->merged, f.corrected);
  EXPECT_NE(read_file(f.folder / "Council.txt").find("as corrected in Word"), std::string::npos);
  EXPECT_EQ(f.get("/api/editorial/documents/" + f.doc_id)["status"], "complete");
  // Decided by the one statement that starts a merge, not by an earlier look.
  EXPECT_EQ(f.store.begin_merge(f.doc_id), EditorialStore::MergeStart::Complete);
}

// The merge of the reopened document is made from the segments, which hold the corrections.
TEST(MergeApi, ANewFileStillReopensACompleteDocumentForReviewAndItsMergeKeepsTheCorrections) {
  CorrectedDocument f;
  f.segment("part4.mp4", SegmentStatus::Reviewed, "Anna", 5, json::array({line(3, 4, "Any other business")}));
  EXPECT_EQ(f.get("/api/editorial/documents/" + f.doc_id)["status"], "review");
  EXPECT_EQ(f.post("/api/editorial/documents/" + f.doc_id + "/merge").status, 200);
  const json merged = *f.store.document(f.doc_id)->merged;
  std::vector<std::string> texts;
  for (const auto& l : merged) texts.push_back(l["text"]);
  EXPECT_EQ(texts, (std::vector<std::string>{"Call to order, as corrected in Word", "Any other business"}));
}

// A reopened document whose new merge cannot write its files keeps the transcript of record
// it had, with its files named as before.
TEST(MergeApi, AFailedMergeOfAReopenedDocumentKeepsItsEarlierTranscript) {
  CorrectedDocument f;
  f.segment("part4.mp4", SegmentStatus::Reviewed, "Anna", 5, json::array({line(0, 1, "Any other business")}));
  const auto before = f.store.document(f.doc_id);
  ASSERT_EQ(before->status, editorial::DocumentStatus::Review);
  const testing::FullDiskAt full(f.folder / "Council.srt");
  const auto r = f.post("/api/editorial/documents/" + f.doc_id + "/merge");
  EXPECT_EQ(r.status, 507) << r.body;
  const auto after = f.store.document(f.doc_id);
  EXPECT_EQ(after->status, editorial::DocumentStatus::Review);
  EXPECT_EQ(after->merged, before->merged);
  EXPECT_EQ(after->exports, before->exports);
  EXPECT_EQ(after->captions, before->captions);
}

// Lines sent from the segment editor once the merged transcript is the one of record.
struct LateLines {
  const char* name;
  const char* action;
  bool merging;  // else complete
};
class LinesAfterMerge : public ::testing::TestWithParam<LateLines> {};

TEST_P(LinesAfterMerge, AreRefusedAndStoreNothing) {
  CorrectedDocument f;
  if (GetParam().merging) {
    // A document reopened and in review again, caught while its merge runs.
    f.segment("part4.mp4", SegmentStatus::Reviewed, "Anna", 5, json::array({line(0, 1, "Any other business")}));
    ASSERT_EQ(f.store.begin_merge(f.doc_id), EditorialStore::MergeStart::Started);
  }
  const json before = f.store.segment(f.a)->transcript;
  const json edited = json::array({line(1, 3, "Edited after the merge", "Chair")});
  const auto r = f.post(std::string("/api/editorial/segments/") + f.a + "/" + GetParam().action,
                        {{"editor_name", "Anna"}, {"segments", edited}});
  EXPECT_EQ(r.status, 409) << r.body;
  EXPECT_NE(body_json(r).value("detail", std::string()).find(GetParam().merging ? "being merged" : "Word document"),
            std::string::npos)
      << r.body;
  EXPECT_EQ(f.store.segment(f.a)->transcript, before);

  // The store's own statement refuses too, for a request that looked before the merge began.
  const auto hold = f.store.segment(f.a)->hold;
  EXPECT_FALSE(f.store.apply_hold(f.a, hold, hold, edited));
  EXPECT_EQ(f.store.segment(f.a)->transcript, before);
  // A change that stores no lines still goes through.
  EXPECT_TRUE(f.store.apply_hold(f.a, hold, hold, std::nullopt));
}

INSTANTIATE_TEST_SUITE_P(Table, LinesAfterMerge,
                         ::testing::Values(LateLines{"save_when_complete", "save-edit", false},
                                           LateLines{"submit_when_complete", "submit-review", false},
                                           LateLines{"save_while_merging", "save-edit", true},
                                           LateLines{"submit_while_merging", "submit-review", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The disk fills while a merge writes: 507 with the reason, and the document is as it was.
TEST(MergeApi, AFullDiskAnswers507AndLeavesTheDocumentInReview) {
  struct Case {
    const char* name;
    // What stands for the full disk lives until the merge has answered.
    std::function<std::unique_ptr<FullDiskAt>(MergedDocument&)> fill;
  };
  const std::vector<Case> cases = {
      {"export_file",
       [](MergedDocument& f) {
         // The caption file's temporary copy leads to a device that is always full.
         return std::make_unique<FullDiskAt>(f.data / "editorial" / f.doc_id / "Council.srt");
       }},
      {"database",
       [](MergedDocument& f) {
         // The merged transcript needs pages the database may no longer grow by.
         DatabaseTestAccess::handle(f.db).exec(
             "PRAGMA max_page_count = " +
             std::to_string(DatabaseTestAccess::handle(f.db).execAndGet("PRAGMA page_count").getInt()));
         return std::unique_ptr<FullDiskAt>();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MergedDocument f;
    // Enough text that the merged lines cannot fit in the pages there are.
    json many = json::array();
    for (int i = 0; i < 400; ++i) many.push_back(line(i * 0.02, i * 0.02 + 0.01, std::string(200, 'x'), "Chair"));
    const auto held = f.store.segment(f.c)->hold;
    ASSERT_TRUE(f.store.apply_hold(f.c, held, held, many));
    const auto full = c.fill(f);
    const auto r = f.post("/api/editorial/documents/" + f.doc_id + "/merge");
    EXPECT_EQ(r.status, 507) << r.body;
    EXPECT_EQ(body_json(r).value("detail", std::string()), kDiskFullDetail);
    const auto d = f.store.document(f.doc_id);
    EXPECT_EQ(d->status, editorial::DocumentStatus::Review);
    EXPECT_FALSE(d->merged.has_value());
    EXPECT_TRUE(d->exports.empty()) << d->exports;
  }
}

TEST(CaptionsApi, GenerateWithLimitsThenPreviewAndDownload) {
  MergedDocument f;
  ASSERT_EQ(f.post("/api/editorial/documents/" + f.doc_id + "/merge").status, 200);
  auto r = f.post("/api/editorial/documents/" + f.doc_id + "/captions/generate",
                  {{"max_chars_per_line", 10}, {"max_lines_per_cue", 1}, {"max_cue_duration", 3}});
  ASSERT_EQ(r.status, 200) << r.body;
  const json preview = f.get("/api/editorial/documents/" + f.doc_id + "/captions/preview?max_cues=2");
  ASSERT_EQ(preview["cues"].size(), 2u);
  EXPECT_GT(preview["total_cues"].get<int>(), 4);  // short lines split the four lines further
  for (const auto& cue : preview["cues"]) {
    EXPECT_LE(cue["text"].get<std::string>().size(), 10u) << cue;
    EXPECT_LE(cue["end"].get<double>() - cue["start"].get<double>(), 3.0 + 1e-9) << cue;
  }
  const auto vtt = call(f.router, "GET", "/api/editorial/documents/" + f.doc_id + "/captions/vtt");
  ASSERT_EQ(vtt.status, 200);
  EXPECT_NE(vtt.headers.at("content-disposition").find("Council.vtt"), std::string::npos);
  EXPECT_EQ(call(f.router, "GET", "/api/editorial/documents/" + f.doc_id + "/captions/pdf").status, 404);
  for (const json& bad :
       {json{{"max_lines_per_cue", 0}}, json{{"max_chars_per_line", "x"}}, json{{"max_cue_duration", -1}}})
    EXPECT_EQ(f.post("/api/editorial/documents/" + f.doc_id + "/captions/generate", bad).status, 400) << bad;
}

}  // namespace
}  // namespace quorvel::testing
