// The claim rules over HTTP handlers: (state, who, action) -> (status, state after),
// and what save-edit and submit-review keep of the lines they are sent.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "core/out_of_space.h"
#include "database_access.h"
#include "editorial_fixture.h"

namespace quorvel::testing {
namespace {

std::string encoded(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

struct LifecycleCase {
  const char* name;
  SegmentStatus state;  // held by "Anna" unless available or pending
  std::string editor;
  const char* action;
  int status;
  const char* state_after;
  const char* claimed_by_after;        // nullptr: none
  const char* detail_names = nullptr;  // a refusal says who holds the segment
};

class Lifecycle : public ::testing::TestWithParam<LifecycleCase> {};

TEST_P(Lifecycle, DecidesAndStores) {
  const auto& c = GetParam();
  EditorialFixture f;
  const std::string id = f.segment("part1.mp4", c.state, "Anna");
  const std::string action = c.action;
  http::Response r;
  if (action == "save-edit" || action == "submit-review") {
    r = f.post("/api/editorial/segments/" + id + "/" + action,
               {{"editor_name", c.editor}, {"segments", json::array()}});
  } else {
    r = f.post("/api/editorial/segments/" + id + "/" + action + "?editor_name=" + encoded(c.editor));
  }
  EXPECT_EQ(r.status, c.status) << r.body;
  if (c.detail_names) {
    const auto detail = body_json(r).value("detail", std::string());
    EXPECT_NE(detail.find(c.detail_names), std::string::npos) << detail;
  }
  const json segs = f.get("/api/editorial/documents/" + f.doc_id + "/segments");
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_EQ(segs[0]["status"], c.state_after);
  if (c.claimed_by_after)
    EXPECT_EQ(segs[0]["claimed_by"], c.claimed_by_after);
  else
    EXPECT_TRUE(segs[0]["claimed_by"].is_null()) << segs[0]["claimed_by"];
}

INSTANTIATE_TEST_SUITE_P(
    Table, Lifecycle,
    ::testing::Values(
        LifecycleCase{"claim_available", SegmentStatus::Available, "Bob", "claim", 200, "claimed", "Bob"},
        LifecycleCase{"claim_again_by_holder", SegmentStatus::Claimed, "Anna", "claim", 200, "claimed", "Anna"},
        LifecycleCase{"claim_in_review_by_holder", SegmentStatus::InReview, "Anna", "claim", 200, "in_review", "Anna"},
        LifecycleCase{"claim_held_by_other", SegmentStatus::Claimed, "Bob", "claim", 409, "claimed", "Anna", "Anna"},
        LifecycleCase{"claim_case_differs", SegmentStatus::Claimed, "anna", "claim", 409, "claimed", "Anna", "Anna"},
        LifecycleCase{"claim_pending", SegmentStatus::Pending, "Anna", "claim", 409, "pending", nullptr},
        LifecycleCase{"claim_reviewed", SegmentStatus::Reviewed, "Bob", "claim", 409, "reviewed", "Anna", "Anna"},
        LifecycleCase{"claim_without_name", SegmentStatus::Available, "", "claim", 400, "available", nullptr},
        LifecycleCase{"claim_blank_name", SegmentStatus::Available, "  ", "claim", 400, "available", nullptr},
        LifecycleCase{"release_by_holder", SegmentStatus::Claimed, "Anna", "release", 200, "available", nullptr},
        LifecycleCase{"release_in_review", SegmentStatus::InReview, "Anna", "release", 200, "available", nullptr},
        LifecycleCase{"release_trailing_blank", SegmentStatus::Claimed, "Anna ", "release", 409, "claimed", "Anna",
                      "Anna"},
        LifecycleCase{"release_by_other", SegmentStatus::InReview, "Bob", "release", 409, "in_review", "Anna", "Anna"},
        LifecycleCase{"release_unclaimed", SegmentStatus::Available, "Anna", "release", 409, "available", nullptr},
        LifecycleCase{"release_reviewed", SegmentStatus::Reviewed, "Anna", "release", 409, "reviewed", "Anna"},
        LifecycleCase{"start_review_by_holder", SegmentStatus::Claimed, "Anna", "start-review", 200, "in_review",
                      "Anna"},
        LifecycleCase{"start_review_again", SegmentStatus::InReview, "Anna", "start-review", 200, "in_review", "Anna"},
        LifecycleCase{"start_review_by_other", SegmentStatus::Claimed, "Bob", "start-review", 409, "claimed", "Anna",
                      "Anna"},
        LifecycleCase{"start_review_reviewed_by_anyone", SegmentStatus::Reviewed, "Bob", "start-review", 200,
                      "reviewed", "Anna"},
        LifecycleCase{"start_review_available", SegmentStatus::Available, "Bob", "start-review", 409, "available",
                      nullptr},
        LifecycleCase{"save_by_holder", SegmentStatus::InReview, "Anna", "save-edit", 200, "in_review", "Anna"},
        LifecycleCase{"save_by_other", SegmentStatus::InReview, "Bob", "save-edit", 409, "in_review", "Anna", "Anna"},
        LifecycleCase{"save_reviewed_by_reviewer", SegmentStatus::Reviewed, "Anna", "save-edit", 200, "reviewed",
                      "Anna"},
        LifecycleCase{"save_reviewed_by_other", SegmentStatus::Reviewed, "Bob", "save-edit", 409, "reviewed", "Anna",
                      "Anna"},
        LifecycleCase{"save_available", SegmentStatus::Available, "Anna", "save-edit", 409, "available", nullptr},
        LifecycleCase{"submit_by_holder", SegmentStatus::InReview, "Anna", "submit-review", 200, "reviewed", "Anna"},
        LifecycleCase{"submit_claimed_by_holder", SegmentStatus::Claimed, "Anna", "submit-review", 200, "reviewed",
                      "Anna"},
        LifecycleCase{"submit_by_other", SegmentStatus::InReview, "Bob", "submit-review", 409, "in_review", "Anna",
                      "Anna"},
        LifecycleCase{"submit_pending", SegmentStatus::Pending, "Anna", "submit-review", 409, "pending", nullptr},
        // A name with control characters is nobody's, whatever follows them.
        LifecycleCase{"claim_name_with_nul", SegmentStatus::Available, std::string("Ann\0a", 5), "claim", 400,
                      "available", nullptr, "control characters"},
        LifecycleCase{"claim_name_with_line_break", SegmentStatus::Available, "Anna\nBob", "claim", 400, "available",
                      nullptr, "control characters"},
        LifecycleCase{"claim_name_with_escape", SegmentStatus::Available, "\x1b[31mAnna", "claim", 400, "available",
                      nullptr, "control characters"},
        LifecycleCase{"claim_name_with_c1_control", SegmentStatus::Available, "Anna\xC2\x85", "claim", 400, "available",
                      nullptr, "control characters"},
        LifecycleCase{"claim_name_with_accent", SegmentStatus::Available,
                      "Ren\xC3\xA9"
                      "e",
                      "claim", 200, "claimed",
                      "Ren\xC3\xA9"
                      "e"},
        LifecycleCase{"release_holder_with_nul", SegmentStatus::Claimed, std::string("Anna\0", 5), "release", 400,
                      "claimed", "Anna", "control characters"},
        LifecycleCase{"save_holder_with_nul", SegmentStatus::InReview, std::string("Anna\0", 5), "save-edit", 400,
                      "in_review", "Anna", "control characters"},
        LifecycleCase{"submit_holder_with_tab", SegmentStatus::InReview, "Anna\t", "submit-review", 400, "in_review",
                      "Anna", "control characters"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LifecycleLines, ASaveOnAFullDiskAnswers507AndKeepsTheLinesBefore) {
  EditorialFixture f;
  const std::string id = f.segment("part1.mp4", SegmentStatus::InReview, "Anna");
  DatabaseTestAccess::handle(f.db).exec(
      "PRAGMA max_page_count = " +
      std::to_string(DatabaseTestAccess::handle(f.db).execAndGet("PRAGMA page_count").getInt()));
  json lines = json::array();
  // Many short lines inside the segment's media, together larger than the pages left.
  for (int i = 0; i < 400; ++i)
    lines.push_back(
        {{"start", i * 0.02}, {"end", i * 0.02 + 0.01}, {"speaker", "Chair"}, {"text", std::string(200, 'x')}});
  const auto r = f.post("/api/editorial/segments/" + id + "/save-edit", {{"editor_name", "Anna"}, {"segments", lines}});
  EXPECT_EQ(r.status, 507) << r.body;
  EXPECT_EQ(body_json(r).value("detail", std::string()), kDiskFullDetail);
  EXPECT_TRUE(f.store.segment(id)->transcript.empty());
}

TEST(LifecycleLines, SavedLinesKeepUnknownKeysDropStaleWordsAndSurviveRelease) {
  EditorialFixture f;
  const std::string id = f.segment("part1.mp4", SegmentStatus::InReview, "Anna");
  // The second line was split off the first: its words still carry the old line's times.
  const json lines = json::array(
      {{{"start", 0.0},
        {"end", 2.0},
        {"speaker", "Clerk"},
        {"text", "Call the roll"},
        {"mood", "calm"},
        {"words",
         {{{"word", "Call"}, {"start", 0.0}, {"end", 0.5}},
          {{"word", "the"}, {"start", 0.5}, {"end", 0.9}},
          {{"word", "roll"}, {"start", 2.5}, {"end", 3.0}}}}},
       {{"start", 2.0},
        {"end", 4.0},
        {"speaker", "Chair"},
        {"text", "roll please"},
        {"words",
         {{{"word", "roll"}, {"start", 2.5}, {"end", 3.0}}, {{"word", "please"}, {"start", 0.1}, {"end", 0.4}}}}}});
  auto r = f.post("/api/editorial/segments/" + id + "/save-edit", {{"editor_name", "Anna"}, {"segments", lines}});
  ASSERT_EQ(r.status, 200) << r.body;
  r = f.post("/api/editorial/segments/" + id + "/release?editor_name=Anna");
  ASSERT_EQ(r.status, 200) << r.body;

  const json seg = f.get("/api/editorial/documents/" + f.doc_id + "/segments")[0];
  EXPECT_EQ(seg["status"], "available");
  const json& kept = seg["transcript_segments"];
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0]["mood"], "calm");
  std::vector<std::string> first, second;
  for (const auto& w : kept[0]["words"]) first.push_back(w["word"]);
  for (const auto& w : kept[1]["words"]) second.push_back(w["word"]);
  EXPECT_EQ(first, (std::vector<std::string>{"Call", "the"}));
  EXPECT_EQ(second, (std::vector<std::string>{"roll"}));
}

TEST(LifecycleRace, OfEightEditorsGrabbingOneSegmentExactlyOneHoldsIt) {
  EditorialFixture f;
  const std::string id = f.segment("part1.mp4", SegmentStatus::Available);
  std::atomic<int> won{0}, refused{0};
  std::vector<std::thread> editors;
  for (int i = 0; i < 8; ++i)
    editors.emplace_back([&, i] {
      const auto r = f.post("/api/editorial/segments/" + id + "/claim?editor_name=Editor" + std::to_string(i));
      (r.status == 200 ? won : refused)++;
    });
  for (auto& t : editors) t.join();
  EXPECT_EQ(won.load(), 1);
  EXPECT_EQ(refused.load(), 7);
  const json seg = f.get("/api/editorial/documents/" + f.doc_id + "/segments")[0];
  EXPECT_EQ(seg["status"], "claimed");
  EXPECT_EQ(seg["claimed_by"].get<std::string>().rfind("Editor", 0), 0u);
}

struct BadLinesCase {
  const char* name;
  json segments;
  double duration = 10;  // of the segment's media; 0: not known
};
class BadLines : public ::testing::TestWithParam<BadLinesCase> {};

TEST_P(BadLines, AreRefusedAndNothingChanges) {
  for (const char* action : {"save-edit", "submit-review"}) {
    EditorialFixture f;
    const json before = json::array({{{"start", 1.0}, {"end", 2.0}, {"speaker", "A"}, {"text", "kept"}}});
    const std::string id = f.segment("part1.mp4", SegmentStatus::InReview, "Anna", GetParam().duration, before);
    const auto r = f.post("/api/editorial/segments/" + id + "/" + action,
                          {{"editor_name", "Anna"}, {"segments", GetParam().segments}});
    EXPECT_EQ(r.status, 400) << action << " " << r.body;
    EXPECT_FALSE(body_json(r).value("detail", "").empty()) << action;
    const json seg = f.get("/api/editorial/documents/" + f.doc_id + "/segments")[0];
    EXPECT_EQ(seg["status"], "in_review") << action;
    EXPECT_EQ(seg["transcript_segments"], before) << action;
  }
}

json line(double start, double end) { return {{"start", start}, {"end", end}, {"speaker", "A"}, {"text", "x"}}; }

// The editor's Add puts a 5-second line after the last one and times are never edited,
// so lines added at the very end of the media run past it; they are kept.
TEST(LifecycleLines, LinesUpToAMinutePastTheMediaAreKept) {
  const struct {
    double duration;
    json lines;
  } cases[] = {
      {3.6, json::array({line(0, 3.6)})},
      {3.6, json::array({line(0, 3.6), line(3.6, 8.6), line(8.6, 13.6)})},
      {3.6, json::array({line(60, 63.6)})},
      {0, json::array({line(0, 86400)})},
  };
  for (const auto& c : cases) {
    EditorialFixture f;
    const std::string id = f.segment("part1.mp4", SegmentStatus::InReview, "Anna", c.duration);
    const auto r =
        f.post("/api/editorial/segments/" + id + "/save-edit", {{"editor_name", "Anna"}, {"segments", c.lines}});
    EXPECT_EQ(r.status, 200) << c.duration << " " << c.lines << " " << r.body;
    EXPECT_EQ(f.get("/api/editorial/documents/" + f.doc_id + "/segments")[0]["transcript_segments"], c.lines);
  }
}

// A segment holds at most 20000 lines: exactly that many are stored and indexed, one more is
// refused as too large, saying the bound, and leaves the segment as it was.
TEST(LifecycleLines, ASegmentTakesAtMost20000Lines) {
  const json before = json::array({line(1, 2)});
  for (const char* action : {"save-edit", "submit-review"}) {
    for (const std::size_t count : {std::size_t{20000}, std::size_t{20001}}) {
      EditorialFixture f;
      const std::string id = f.segment("part1.mp4", SegmentStatus::InReview, "Anna", 0, before);
      json lines = json::array();
      for (std::size_t i = 0; i < count; ++i)
        lines.push_back(
            {{"start", i * 1.0}, {"end", i * 1.0 + 0.5}, {"speaker", "A"}, {"text", "line " + std::to_string(i)}});
      const auto r =
          f.post("/api/editorial/segments/" + id + "/" + action, {{"editor_name", "Anna"}, {"segments", lines}});
      const auto stored = f.store.segment(id);
      ASSERT_TRUE(stored);
      const auto indexed = DatabaseTestAccess::handle(f.db).execAndGet("SELECT count(*) FROM search_lines").getInt64();
      if (count == 20000) {
        EXPECT_EQ(r.status, 200) << action << " " << r.body.substr(0, 200);
        EXPECT_EQ(stored->transcript, lines) << action;
        EXPECT_EQ(indexed, 20000) << action;
      } else {
        EXPECT_EQ(r.status, 413) << action << " " << r.body.substr(0, 200);
        const auto detail = body_json(r).value("detail", std::string());
        EXPECT_NE(detail.find("at most 20000"), std::string::npos) << detail;
        EXPECT_EQ(stored->transcript, before) << action;
        EXPECT_EQ(stored->hold.status, SegmentStatus::InReview) << action;
        EXPECT_EQ(indexed, 1) << action;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadLines,
    ::testing::Values(
        BadLinesCase{"not_a_list", json::object()},
        BadLinesCase{"missing_text", json::array({{{"start", 0}, {"end", 1}, {"speaker", "A"}}})},
        BadLinesCase{"text_as_number", json::array({{{"start", 0}, {"end", 1}, {"speaker", "A"}, {"text", 3}}})},
        BadLinesCase{"end_before_start", json::array({{{"start", 5}, {"end", 1}, {"speaker", "A"}, {"text", "x"}}})},
        BadLinesCase{"time_as_text", json::array({{{"start", "0"}, {"end", 1}, {"speaker", "A"}, {"text", "x"}}})},
        BadLinesCase{"end_1e308_in_3_6_s", json::array({line(0, 1e308)}), 3.6},
        BadLinesCase{"start_and_end_1e308", json::array({line(0, 2), line(1e308, 1e308)}), 3.6},
        BadLinesCase{"past_the_minute_after_the_media", json::array({line(63, 63.7)}), 3.6},
        BadLinesCase{"end_1e308_of_unmeasured_media", json::array({line(0, 1e308)}), 0},
        BadLinesCase{"past_a_day_of_unmeasured_media", json::array({line(0, 86400.5)}), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LifecycleCounts, ReviewedSegmentsCountOnlyReviewedOnes) {
  EditorialFixture f;
  f.segment("part1.mp4", SegmentStatus::Reviewed);
  f.segment("part2.mp4", SegmentStatus::InReview);
  f.segment("part10.mp4", SegmentStatus::Reviewed, "Bob");
  const json doc = f.get("/api/editorial/documents/" + f.doc_id);
  EXPECT_EQ(doc["total_segments"], 3);
  EXPECT_EQ(doc["reviewed_segments"], 2);
  EXPECT_EQ(doc["status"], "review");
  EXPECT_EQ(f.get("/api/editorial/documents?status=review").size(), 1u);
  EXPECT_EQ(f.get("/api/editorial/documents?status=complete").size(), 0u);
  EXPECT_EQ(call(f.router, "GET", "/api/editorial/documents?status=done").status, 400);
  // Natural order of the names, whatever order they came in.
  const json segs = f.get("/api/editorial/documents/" + f.doc_id + "/segments");
  std::vector<std::string> names;
  for (const auto& s : segs) names.push_back(s["original_filename"]);
  EXPECT_EQ(names, (std::vector<std::string>{"part1.mp4", "part2.mp4", "part10.mp4"}));
  for (std::size_t i = 0; i < segs.size(); ++i) EXPECT_EQ(segs[i]["segment_index"], i);
}

TEST(LifecycleCounts, EveryRecordCarriesItsAlwaysKeys) {
  EditorialFixture f;
  f.segment("a.mp4", SegmentStatus::Pending);
  const json docs = f.get("/api/editorial/documents");
  ASSERT_EQ(docs.size(), 1u);
  for (const char* key : {"id", "name", "status", "total_segments", "reviewed_segments", "updated_at"})
    EXPECT_TRUE(docs[0].contains(key)) << key;
  EXPECT_TRUE(docs[0]["id"].is_string());
  EXPECT_EQ(docs[0]["status"], "ingesting");
  const json seg = f.get("/api/editorial/documents/" + f.doc_id + "/segments")[0];
  for (const char* key : {"id", "segment_index", "original_filename", "status", "has_video", "transcript_segments"})
    EXPECT_TRUE(seg.contains(key)) << key;
  EXPECT_TRUE(seg["transcript_segments"].is_array());
  EXPECT_FALSE(seg["has_video"].get<bool>());
}

struct HostileCase {
  const char* name;
  const char* method;
  std::string target;  // "{doc}" is replaced by the document's id
};
class HostilePaths : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostilePaths, AreLookedUpNeverJoined) {
  EditorialFixture f;
  // A file in the document's folder that was never exported must not be reachable either.
  fs::create_directories(f.data / "editorial" / f.doc_id);
  std::FILE* secret = std::fopen((f.data / "editorial" / f.doc_id / "secret.txt").c_str(), "w");
  std::fputs("TOP-SECRET-CONTENT", secret);
  std::fclose(secret);
  std::string target = GetParam().target;
  if (auto at = target.find("{doc}"); at != std::string::npos) target.replace(at, 5, f.doc_id);
  const auto r = call(f.router, GetParam().method, target);
  EXPECT_TRUE(r.status == 400 || r.status == 404) << r.status << " " << r.body;
  EXPECT_EQ(r.body.find("TOP-SECRET-CONTENT"), std::string::npos);
  EXPECT_FALSE(r.file.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostilePaths,
    ::testing::Values(HostileCase{"doc_traversal", "GET", "/api/editorial/documents/..%2Fquorvel.db"},
                      HostileCase{"file_traversal", "GET",
                                  "/api/editorial/documents/{doc}/download/..%2F..%2Fquorvel.db"},
                      HostileCase{"unexported_file", "GET", "/api/editorial/documents/{doc}/download/secret.txt"},
                      HostileCase{"dot_dot", "GET", "/api/editorial/documents/{doc}/download/.."},
                      HostileCase{"caption_format", "GET", "/api/editorial/documents/{doc}/captions/..%2Fsecret.txt"},
                      HostileCase{"segment_video", "GET", "/api/editorial/segments/..%2F..%2Fetc/video"},
                      HostileCase{"unknown_segment", "POST", "/api/editorial/segments/nope/claim?editor_name=A"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel::testing
