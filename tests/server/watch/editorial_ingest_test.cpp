// The editorial ingest over a real folder and the server's services: which files of a
// document folder become segments, and what holds the document out of review.
#include <gtest/gtest.h>

#include <fstream>

#include "api_harness.h"
#include "services_fixture.h"
#include "store/watch_store.h"
#include "watch/editorial_ingest.h"

namespace quorvel {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

TEST(EditorialIngest, AnEmptyFileFailsAsASegmentAndHoldsTheDocumentOutOfReview) {
  testing::TempDir root{"quorvel-ingest-root"};
  testing::TestServices s({{root.path()}, "", {}});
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

}  // namespace
}  // namespace quorvel
