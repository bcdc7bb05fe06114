#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "new_job.h"
#include "store/database.h"
#include "store/job_store.h"
#include "tmpfs_mount.h"

namespace quorvel {
namespace {

// On a disk something else has filled, a delete must still go through: the database
// gives up its spare file for the journal it writes.
TEST(SpaceReserve, ADeleteOnAFullDiskStillGoesThrough) {
  testing::TmpfsMount disk(48);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  const auto path = disk / "quorvel.db";
  std::vector<std::string> ids;
  {
    Database db(path.string());
    JobStore jobs(db);
    EXPECT_EQ(std::filesystem::file_size(path.string() + ".reserve"), SpaceReserve::kBytes);
    // Rows with room in them, so that deleting them rewrites many pages.
    for (int i = 0; i < 200; ++i) {
      auto job = testing::uploaded_job("job-" + std::to_string(i));
      job.options_json = "{\"pad\": \"" + std::string(4000, 'x') + "\"}";
      ids.push_back(jobs.create(job).id);
    }
  }
  Database db(path.string());
  JobStore jobs(db);
  disk.fill();
  EXPECT_THROW(jobs.create(testing::uploaded_job("one-more")), std::exception) << "the disk is not full";
  for (const auto& id : ids) ASSERT_TRUE(jobs.remove(id)) << id;
  EXPECT_TRUE(jobs.list().empty());
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".reserve"));
}

}  // namespace
}  // namespace quorvel
