// The server against its disk and its database file: a disk too small for a decode or
// already full, a database another program holds locked, a data folder it cannot write.

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include "../command_output.h"
#include "../temp_dir.h"
#include "../tmpfs_mount.h"
#include "client.h"
#include "server_process.h"

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#define REQUIRE_MOUNT(disk) \
  if (!(disk).mounted()) GTEST_SKIP() << "mounting a tmpfs needs root"

// Every file under `root` whose name ends in `suffix`.
std::vector<fs::path> files_ending(const fs::path& root, const std::string& suffix) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(root, ec))
    if (entry.path().string().ends_with(suffix)) found.push_back(entry.path());
  return found;
}

// Twenty minutes of silence: a few kilobytes of FLAC that decode to 38 MB.
std::string long_quiet_flac(const TempDir& dir) {
  const auto path = dir / "long.flac";
  run("ffmpeg -nostdin -loglevel error -f lavfi -i anullsrc=r=16000:cl=mono -t 1200 -c:a flac " + path.string());
  return read_file(path);
}

TEST(StorageFaults, ADecodeTooLargeForTheDiskFailsAtOnceAndADeleteStillFreesTheDisk) {
  // Room for the database's spare file, not for the decode.
  TmpfsMount disk(48);
  REQUIRE_MOUNT(disk);
  TempDir scratch;
  const std::string flac = long_quiet_flac(scratch);
  ASSERT_FALSE(flac.empty());
  const auto data = disk / "data";

  std::string id;
  {
    ServerProcess server(data, 1, {}, QUORVEL_SERVER_BINARY, scratch.path());
    const auto started = std::chrono::steady_clock::now();
    auto r = post_form(server.port(), "/api/jobs", {{"file", flac, "long.flac"}});
    ASSERT_EQ(r.status, 200) << r.body;
    id = parse(r)["id"].get<std::string>();
    const auto job = wait_for(server.port(), id, {"failed", "complete"}, 30s);
    EXPECT_EQ(job["status"], "failed") << job.dump();
    EXPECT_NE(job.value("error", std::string()).find("Not enough disk space to decode the recording"),
              std::string::npos)
        << job.dump();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_TRUE(files_ending(data, ".part").empty());
    EXPECT_FALSE(fs::exists(data / "jobs" / id / "work")) << "a failed job keeps its work folder";
  }

  // Something else fills the disk while the server is stopped: it still starts, still
  // answers reads, and a delete still goes through.
  disk.fill();
  TempDir logs;  // a log of its own: the first server's names its port
  ServerProcess server(data, 1, {}, QUORVEL_SERVER_BINARY, logs.path());
  ASSERT_GT(server.port(), 0) << server.logs();
  const auto list = request(server.port(), "GET", "/api/jobs");
  ASSERT_EQ(list.status, 200) << list.body;
  const auto job = parse(request(server.port(), "GET", "/api/jobs/" + id));
  EXPECT_EQ(job["status"], "failed") << "the failure was not stored: " << job.dump();
  // It started on the room of its spare file; once that is taken too, writes answer 507
  // and a delete still goes through on the room its files leave.
  disk.fill();
  const auto meeting = request(server.port(), "POST", "/api/meetings", {{"Content-Type", "application/json"}},
                               R"({"title": "Council", "meeting_type": "regular"})");
  EXPECT_EQ(meeting.status, 507) << meeting.body;
  const auto deleted = request(server.port(), "DELETE", "/api/jobs/" + id);
  EXPECT_EQ(deleted.status, 204) << deleted.body << server.logs();
  EXPECT_EQ(request(server.port(), "GET", "/api/jobs/" + id).status, 404);
  EXPECT_FALSE(fs::exists(data / "jobs" / id));
}

TEST(StorageFaults, ALockedDatabaseAnswersBusySoonWhileReadsGoOn) {
  TempDir dir;
  const auto data = dir / "data";
  ServerProcess server(data);
  const auto created = request(server.port(), "POST", "/api/meetings", {{"Content-Type", "application/json"}},
                               R"({"title": "Council", "meeting_type": "regular"})");
  ASSERT_EQ(created.status, 201) << created.body;

  // Another program takes the file's write lock and keeps it.
  SQLite::Database other((data / "quorvel.db").string(), SQLite::OPEN_READWRITE);
  std::optional<SQLite::Transaction> held;
  held.emplace(other, SQLite::TransactionBehavior::IMMEDIATE);

  const auto started = std::chrono::steady_clock::now();
  auto write = std::async(std::launch::async, [&] {
    return request(server.port(), "POST", "/api/meetings", {{"Content-Type", "application/json"}},
                   R"({"title": "Budget", "meeting_type": "regular"})");
  });
  // While the write waits for the lock, the list is read without it.
  std::this_thread::sleep_for(300ms);
  const auto read_started = std::chrono::steady_clock::now();
  const auto list = request(server.port(), "GET", "/api/meetings");
  const auto read_took = std::chrono::steady_clock::now() - read_started;
  EXPECT_EQ(list.status, 200) << list.body;
  EXPECT_LT(read_took, 1s) << "the read waited for the writer";

  const auto refused = write.get();
  const auto write_took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(refused.status, 503) << refused.body;
  EXPECT_NE(parse(refused)["detail"].get<std::string>().find("database is busy"), std::string::npos) << refused.body;
  EXPECT_FALSE(refused.header("retry-after").empty());
  EXPECT_LT(write_took, 5s);

  held.reset();  // rolled back
  EXPECT_EQ(request(server.port(), "POST", "/api/meetings", {{"Content-Type", "application/json"}},
                    R"({"title": "Budget", "meeting_type": "regular"})")
                .status,
            201);
}

// Starts the server binary on `data` and gives its exit code and what it printed.
std::pair<int, std::string> start_and_exit(const fs::path& data) {
  const std::string out = run(std::string(QUORVEL_SERVER_BINARY) + " --port 0 --workers 1 --data-dir '" +
                              data.string() + "' 2>&1; echo \"exit=$?\"");
  const auto at = out.rfind("exit=");
  return {at == std::string::npos ? -1 : std::stoi(out.substr(at + 5)), out};
}

TEST(StorageFaults, AReadOnlyDataFolderIsReportedAsSuch) {
  TmpfsMount disk(4);
  REQUIRE_MOUNT(disk);
  const auto data = disk / "data";
  {
    // Used once, so that its lock file and database are there when the disk turns read-only.
    ServerProcess server(data);
  }
  ASSERT_TRUE(disk.remount_read_only());
  for (const auto& folder : {data, disk / "never-made"}) {
    const auto [code, out] = start_and_exit(folder);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("is read-only"), std::string::npos) << out;
    EXPECT_EQ(out.find("another server"), std::string::npos) << out;
  }
}

TEST(StorageFaults, ASecondServerOnTheFolderIsStillToldSo) {
  TempDir dir;
  ServerProcess server(dir / "data");
  const auto [code, out] = start_and_exit(dir / "data");
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("another server is using the data folder"), std::string::npos) << out;
}

}  // namespace
}  // namespace quorvel::testing
