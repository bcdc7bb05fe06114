#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <SQLiteCpp/Statement.h>

#include "api_harness.h"
#include "database_access.h"
#include "services_fixture.h"
#include "watch/folder_watcher.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A watched file whose job would ask for a model that is no longer installed is
// refused like an upload: it is kept with the reason and no job runs it elsewhere.
TEST(FolderWatcher, AFileForAModelThatIsNotInstalledIsRefusedWithTheReason) {
  testing::TempDir root{"quorvel-watcher-root"};
  testing::TestServices s({{root.path()}, "", {}, {"base"}});
  for (const char* d : {"in", "out"}) fs::create_directories(root.path() / d);
  const nlohmann::json config = {{"enabled", true},
                                 {"infolder", (root.path() / "in").string()},
                                 {"outfolder", (root.path() / "out").string()},
                                 {"poll_interval", 1},
                                 {"default_model", "base"}};
  const auto saved = testing::call(s.router, "PUT", "/api/config/watch", config.dump());
  ASSERT_EQ(saved.status, 200) << saved.body;
  fs::remove_all(s.setup_models.path() / "base");  // taken away after the save
  { std::ofstream(root.path() / "in" / "meeting.wav") << "a recording"; }

  FolderWatcher watcher(s.services, 50ms);
  watcher.start();
  std::string state, detail;
  for (int i = 0; i < 100 && state.empty(); ++i) {
    std::this_thread::sleep_for(100ms);
    auto lock = DatabaseTestAccess::lock(s.db);
    SQLite::Statement q(DatabaseTestAccess::handle(s.db), "SELECT state, detail FROM watch_files");
    if (q.executeStep()) {
      state = q.getColumn("state").getString();
      detail = q.getColumn("detail").getString();
    }
  }
  watcher.stop();
  EXPECT_EQ(state, "failed");
  EXPECT_NE(detail.find("Model \"base\" is not installed. Installed models: builtin-engine."), std::string::npos)
      << detail;
  EXPECT_TRUE(s.jobs.list().empty());
  EXPECT_TRUE(fs::exists(root.path() / "in" / "meeting.wav"));
}

}  // namespace
}  // namespace quorvel
