// The editorial ingest over a real folder and the server's services: which files of a
// document folder become segments, and what holds the document out of review.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "api_harness.h"
#include "database_access.h"
#include "services_fixture.h"
#include "statement_watch.h"
#include "store/watch_store.h"
#include "watch/editorial_ingest.h"

namespace quorvel {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

TEST(EditorialIngest, AnEmptyFileFailsAsASegmentAndHoldsTheDocumentOutOfReview) {
  testing::TempDir root{"quorvel-ingest-root"};
  testing::TestServices s({{root.path()}, "", {}, {"base"}});
  const fs::path folder = root.path() / "in" / "Council";
  fs::create_directories(folder);
  { std::ofstream(folder / "part1.mp4") << "taken and transcribed in an earlier round"; }
  { std::ofstream(folder / "part2.mp4"); }

  EditorialStore store(s.db);
  const auto doc = store.document_for_folder(folder.string(), "Council");
  const auto first = store.add_segment(doc.id, {(folder / "part1.mp4").string(), "part1.mp4", 41, 1}, "job-1");
  ASSERT_TRUE(store.store_transcript(first.id, 5, json::array(), VideoState::None, std::nullopt));
  ASSERT_EQ(store.document(doc.id)->status, editorial::DocumentStatus::Review);

  EditorialIngest ingest(s.services);
  const auto config = watch_config_from_stored(WatchStore(s.db).config());
  for (int look = 0; look < 3; ++look) ingest.scan(root.path() / "in", config);  // unchanged across two looks

  const json segments =
      testing::body_json(testing::call(s.router, "GET", "/api/editorial/documents/" + doc.id + "/segments"));
  ASSERT_EQ(segments.size(), 2u) << segments.dump(1);
  EXPECT_EQ(segments[1]["original_filename"], "part2.mp4");
  EXPECT_EQ(segments[1]["status"], "pending");
  EXPECT_EQ(segments[1]["error"], kEmptyFileReason);
  EXPECT_EQ(store.document(doc.id)->status, editorial::DocumentStatus::Ingesting);
  EXPECT_EQ(s.jobs.list().size(), 0u);  // nothing to transcribe: no job for it

  // Taken away like any broken file, it no longer holds the document back.
  fs::remove(folder / "part2.mp4");
  ingest.scan(root.path() / "in", config);
  EXPECT_EQ(store.segments(doc.id).size(), 1u);
  EXPECT_EQ(store.document(doc.id)->status, editorial::DocumentStatus::Review);
}

TEST(EditorialIngest, ARoundOverAnUnchangedFolderWritesNothingAndReadsNoLines) {
  testing::TempDir root{"quorvel-ingest-root"};
  testing::TestServices s({{root.path()}, "", {}, {"base"}});
  const fs::path folder = root.path() / "in" / "Council";
  fs::create_directories(folder);
  EditorialStore store(s.db);
  const auto doc = store.document_for_folder(folder.string(), "Council");
  json lines = json::array();
  for (int i = 0; i < 50; ++i) lines.push_back({{"start", i}, {"end", i + 0.5}, {"speaker", "A"}, {"text", "Line"}});
  for (const char* name : {"part1.mp4", "part2.mp4"}) {
    { std::ofstream(folder / name) << "taken and transcribed in an earlier round"; }
    const auto seg = store.add_segment(doc.id, {(folder / name).string(), name, 41, 1}, std::string("job-") + name);
    ASSERT_TRUE(store.store_transcript(seg.id, 60, lines, VideoState::None, std::nullopt));
    editorial::SegmentHold h{editorial::SegmentStatus::Available, {}, {}, false};
    for (auto status : {editorial::SegmentStatus::Claimed, editorial::SegmentStatus::InReview,
                        editorial::SegmentStatus::Reviewed}) {
      const editorial::SegmentHold next{status, "Anna",
                                        status == editorial::SegmentStatus::Reviewed ? "Anna" : std::optional<std::string>(),
                                        false};
      ASSERT_TRUE(store.apply_hold(seg.id, h, next, std::nullopt));
      h = next;
    }
  }
  ASSERT_EQ(store.begin_merge(doc.id), EditorialStore::MergeStart::Started);
  store.finish_merge(doc.id, lines, json::object(), json::object());

  EditorialIngest ingest(s.services);
  const auto config = watch_config_from_stored(WatchStore(s.db).config());
  for (int look = 0; look < 2; ++look) ingest.scan(root.path() / "in", config);  // both files known since

  testing::StatementWatch watch(DatabaseTestAccess::handle(s.db));
  for (int round = 0; round < 2; ++round) {
    ingest.settle(config);
    ingest.scan(root.path() / "in", config);
  }
  EXPECT_TRUE(watch.changes.empty()) << *watch.changes.begin();
  for (const char* column : {"editorial_documents.merged_json", "editorial_documents.exports_json",
                             "editorial_documents.captions_json", "editorial_segments.transcript_json"})
    EXPECT_EQ(watch.reads.count(column), 0u) << column;
  EXPECT_EQ(store.document(doc.id)->status, editorial::DocumentStatus::Complete);
  // The watch does see lines being read, where a route hands them out.
  testing::call(s.router, "GET", "/api/editorial/documents/" + doc.id + "/segments");
  EXPECT_EQ(watch.reads.count("editorial_segments.transcript_json"), 1u);

  // A file that arrives is still taken once it has kept still for a look.
  { std::ofstream(folder / "part3.mp4") << "a further part"; }
  for (int look = 0; look < 2; ++look) ingest.scan(root.path() / "in", config);
  const auto segments = store.segments(doc.id);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[2].original_filename, "part3.mp4");
  EXPECT_EQ(s.jobs.list().size(), 1u);
  EXPECT_EQ(store.document(doc.id)->status, editorial::DocumentStatus::Ingesting);
}

// A file whose job would ask for a model that is not installed is refused like an
// upload: a failed segment saying why, and no job on another engine.
TEST(EditorialIngest, AFileForAModelThatIsNotInstalledFailsAsASegmentWithTheReason) {
  testing::TempDir root{"quorvel-ingest-root"};
  testing::TestServices s({{root.path()}, "", {}, {"base"}});
  const fs::path folder = root.path() / "in" / "Council";
  fs::create_directories(folder);
  { std::ofstream(folder / "part1.mp4") << "a recording"; }
  auto config = watch_config_from_stored(WatchStore(s.db).config());
  config.default_model = "small";  // saved while it was installed, since taken away

  EditorialIngest ingest(s.services);
  for (int look = 0; look < 3; ++look) ingest.scan(root.path() / "in", config);
  EXPECT_TRUE(s.jobs.list().empty());
  EditorialStore store(s.db);
  const auto doc = store.document_for_folder(folder.string(), "Council");
  const auto segments = store.segments(doc.id);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_NE(segments[0].error.value_or("").find("Model \"small\" is not installed. Installed models: builtin-engine, base."),
            std::string::npos)
      << segments[0].error.value_or("");
  EXPECT_EQ(store.document(doc.id)->status, editorial::DocumentStatus::Ingesting);
  EXPECT_TRUE(!fs::exists(s.blobs.uploads()) || fs::is_empty(s.blobs.uploads()));
}

// A round asks the job store only of jobs the workers said have ended, after the first
// round has looked at every awaiting segment.
TEST(EditorialIngest, ARoundSettlesTheJobsItIsToldOfAndTheFirstRoundAllOfThem) {
  testing::TempDir root{"quorvel-ingest-root"};
  testing::TestServices s({{root.path()}, "", {}, {"base"}});
  EditorialStore store(s.db);
  const auto doc = store.document_for_folder((root.path() / "in" / "Council").string(), "Council");
  std::map<std::string, std::string> segment_of;  // job id -> segment id
  for (const char* name : {"part1.mp4", "part2.mp4", "part3.mp4"}) {
    const std::string job = std::string("job-") + name;
    s.add_job(job);
    segment_of[job] = store.add_segment(doc.id, {(root.path() / name).string(), name, 41, 1}, job).id;
  }
  const auto error_of = [&](const std::string& job) { return store.segment(segment_of[job])->error; };
  const auto config = watch_config_from_stored(WatchStore(s.db).config());

  // Deleted before the ingest started: the first round finds it.
  ASSERT_TRUE(s.jobs.remove("job-part1.mp4"));
  EditorialIngest ingest(s.services);
  ingest.settle(config);
  EXPECT_EQ(error_of("job-part1.mp4"), "The transcription job was deleted");

  // Deleted through the API: the workers tell the ingest, and the next round settles it.
  ASSERT_EQ(testing::call(s.router, "DELETE", "/api/jobs/job-part2.mp4").status, 204);
  // Taken away behind the server's back: nobody tells, so a round does not look.
  ASSERT_TRUE(s.jobs.remove("job-part3.mp4"));
  ingest.settle(config);
  EXPECT_EQ(error_of("job-part2.mp4"), "The transcription job was deleted");
  EXPECT_FALSE(error_of("job-part3.mp4"));
}

}  // namespace
}  // namespace quorvel
