/*
 * Checks how the data folder lock reports a folder it cannot take. The text built from an errno
 * must name the actual cause, and a second take of a held folder must be refused as another
 * server. A folder on a read-only mount must be reported as read-only rather than as in use.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "store/data_folder_lock.h"
#include "temp_dir.h"
#include "tmpfs_mount.h"

namespace quorvel {
namespace {

// Each cause of a folder that cannot be taken is named as what it is.
TEST(DataFolderLock, NamesTheRealCause) {
  struct Case {
    int err;
    const char* says;
  };
  const Case cases[] = {
      {EWOULDBLOCK, "another server is using the data folder /srv/q"},
      {EROFS, "the data folder /srv/q is read-only"},
      {EACCES, "the data folder /srv/q cannot be written: permission denied"},
      {EPERM, "the data folder /srv/q cannot be written: permission denied"},
      {ENOSPC, "the disk of the data folder /srv/q is full"},
      {EIO, "the data folder /srv/q cannot be used: Input/output error"},
  };
  for (const auto& c : cases) {
    const std::string said = data_folder_refusal(c.err, "/srv/q");
    // rfind(x, 0) == 0 is a starts-with test, so extra text after the expected prefix, such as the
    // strerror tail for EIO, still passes.
    EXPECT_EQ(said.rfind(c.says, 0), 0u) << c.err << ": " << said;
    // Only EWOULDBLOCK may blame another server, so every other errno must keep that phrase out of
    // its text.
    if (c.err != EWOULDBLOCK) EXPECT_EQ(said.find("another server"), std::string::npos) << said;
  }
}

TEST(DataFolderLock, OneHolderAtATime) {
  testing::TempDir dir;
  auto first = DataFolderLock::take(dir / "data");
  ASSERT_TRUE(first) << first.error().detail;
  const auto second = DataFolderLock::take(dir / "data");
  // first still holds the lock here, so a second take of the same folder in the same process must
  // fail.
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().detail.rfind("another server is using the data folder", 0), 0u) << second.error().detail;
}

TEST(DataFolderLock, AReadOnlyFolderIsNotTakenForAnotherServer) {
  testing::TmpfsMount disk(1);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  { ASSERT_TRUE(DataFolderLock::take(disk / "used")); }
  ASSERT_TRUE(disk.remount_read_only());
  // Covers three cases: a folder made before the remount, one that does not exist yet, and the
  // mount root itself.
  for (const auto& folder : {disk / "used", disk / "new", disk.path()}) {
    const auto lock = DataFolderLock::take(folder);
    ASSERT_FALSE(lock) << folder;
    EXPECT_NE(lock.error().detail.find("is read-only"), std::string::npos) << lock.error().detail;
  }
}

}  // namespace
}  // namespace quorvel
