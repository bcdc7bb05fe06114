// The start-up order and its failure paths, over a platform that records what it was asked.

#include <gtest/gtest.h>
#include <pthread.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fakes.h"
#include "lib/startup.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The path argument is unused; the context has one default window and the four granted commands.
config::AppContext make_context(const fs::path&) {
  config::AppContext c;
  c.identity.product_name = "Quorvel";
  c.identity.identifier = "com.example.quorvel";
  c.windows.push_back(config::WindowConfig{});
  c.permissions = testing::granted_four();
  return c;
}

// Each platform call appends to log, so tests can compare the exact call order; the flags make
// init, the runtime check or window creation fail.
class FakePlatform : public platform::Platform {
 public:
  std::vector<std::string> log;
  bool init_ok = true, runtime = true, window_ok = true;
  fs::path data_root;
  int runtime_dialogs = 0;
  platform::WindowSetup last_setup;
  std::vector<std::string> service_names;
  int quit_code = -1;

  Result<void> init() override {
    log.push_back("init");
    if (!init_ok) return Error{"no display"};
    return {};
  }
  bool webview_runtime_available() override {
    log.push_back("runtime?");
    return runtime;
  }
  void show_missing_runtime(const platform::MissingRuntimeText& text) override {
    ++runtime_dialogs;
    log.push_back("runtime-dialog:" + text.first);
  }
  fs::path user_data_dir() override { return data_root; }
  services::DialogHost& dialogs() override { return dialogs_; }
  Result<void> create_window(const platform::WindowSetup& setup) override {
    log.push_back("window");
    last_setup = setup;
    // Records service names in registration order from the dispatcher handed to the window.
    for (const auto& s : setup.dispatcher->services()) service_names.push_back(s.name);
    if (!window_ok) return Error{"no window for you"};
    return {};
  }
  // Calls on_ready synchronously, so whatever start-up does there happens before the loop returns.
  int run_loop(std::function<void()> on_ready) override {
    log.push_back("loop");
    on_ready();
    // A user closing the window ends the loop with 0 unless start-up already failed.
    return quit_code >= 0 ? quit_code : 0;
  }
  // The first quit code is kept and returned by run_loop; later codes are only logged.
  void quit(int code) override {
    log.push_back("quit:" + std::to_string(code));
    if (quit_code < 0) quit_code = code;
  }

 private:
  testing::FakeDialogs dialogs_;
};

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("velmora-start-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    platform.data_root = root / "share";
  }
  void TearDown() override { fs::remove_all(root); }
  // An empty builder is replaced with one that makes the default context.
  int start(ContextBuilder builder = {}, StartupOptions options = {}) {
    if (!builder) builder = [this] { return make_context(root); };
    return run_app(platform, builder, err, options);
  }
  fs::path root;
  FakePlatform platform;
  std::ostringstream err;
};

TEST_F(Startup, OpensTheWindowAfterBuildingTheContextOnItsOwnThread) {
  std::size_t stack = 0;
  pthread_t builder_thread{};
  pthread_t caller = pthread_self();
  std::vector<std::string> log_when_built;
  // The builder records its thread, its stack size and a snapshot of the platform log, so the test
  // can check it ran on a separate thread with kContextStackSize before any platform call.
  int code = start([&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    builder_thread = pthread_self();
    log_when_built = platform.log;
    return make_context(root);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(stack, kContextStackSize);
  EXPECT_FALSE(pthread_equal(builder_thread, caller));
  EXPECT_TRUE(log_when_built.empty()) << "the platform was touched before the context was built";
  // window is logged after loop, so the window is created from inside on_ready.
  EXPECT_EQ(platform.log, (std::vector<std::string>{"init", "runtime?", "loop", "window"}));
  EXPECT_TRUE(err.str().empty()) << err.str();

  // The data folder exists, with its parents, before the web view is made.
  EXPECT_EQ(platform.last_setup.data_dir, root / "share" / "com.example.quorvel");
  // The data folder is the platform's user data root joined with the identifier, and it exists by
  // the time create_window runs.
  EXPECT_TRUE(fs::is_directory(platform.last_setup.data_dir));
  // Dialog, then fs, then the built-in services.
  ASSERT_GE(platform.service_names.size(), 3u);
  EXPECT_EQ(platform.service_names[0], "dialog");
  EXPECT_EQ(platform.service_names[1], "fs");
  // The page script puts the bridge in place, then the dialog service's script, with the token.
  const std::string& script = platform.last_setup.page_script;
  EXPECT_NE(script.find("installBridge(window, \"" + platform.last_setup.token + "\")"), std::string::npos);
  EXPECT_LT(script.find("installBridge(window,"), script.find("installDialogs(window)"));
}

TEST_F(Startup, AFailedConfigurationEndsWith101BeforeAnyWindow) {
  // An exception from the builder is reported with its text after a fixed lead-in, and start-up
  // returns 101 before any platform call.
  int code = start([]() -> config::AppContext { throw std::runtime_error("version is not semver"); });
  EXPECT_EQ(code, 101);
  EXPECT_NE(err.str().find("version is not semver"), std::string::npos);
  EXPECT_NE(err.str().find("failed to create the generated configuration context"), std::string::npos);
  EXPECT_TRUE(platform.log.empty());
}

TEST_F(Startup, AThreadThatCannotStartEndsWith101) {
  StartupOptions options;
  options.context_stack_size = 1;  // below the system's minimum: pthread refuses it
  int code = start({}, options);
  EXPECT_EQ(code, 101);
  // rfind from position 0 returns 0 only when the text starts with the prefix.
  EXPECT_EQ(err.str().rfind("unable to create thread with 8MiB stack: ", 0), 0u) << err.str();
  EXPECT_TRUE(platform.log.empty());
}

TEST_F(Startup, AWindowingRuntimeThatFailsEndsWith101) {
  // Init failing stops start-up right after init, with its error text reported.
  platform.init_ok = false;
  EXPECT_EQ(start(), 101);
  EXPECT_NE(err.str().find("no display"), std::string::npos);
  EXPECT_EQ(platform.log, std::vector<std::string>{"init"});
}

TEST_F(Startup, AMissingWebViewRuntimeShowsTheBoxOnceAndEndsWith101) {
  // The missing runtime is reported from inside the loop: the box is shown once, then quit(101)
  // ends the loop and becomes the exit code.
  platform.runtime = false;
  EXPECT_EQ(start(), 101);
  EXPECT_EQ(platform.runtime_dialogs, 1);
  EXPECT_EQ(err.str(),
            "Failed to setup app: runtime error: Could not find the webview runtime, make sure "
            "it is installed\n");
  EXPECT_EQ(platform.log,
            (std::vector<std::string>{"init", "runtime?", "loop", "runtime-dialog:Could not find the WebView2 Runtime.",
                                      "quit:101"}));
}

TEST_F(Startup, ADataFolderThatCannotBeCreatedEndsWith101) {
  fs::create_directories(root);
  // A regular file sits where the data root should be, so creating the data folder fails and no
  // window is made.
  std::ofstream(root / "share") << "a file where the folder should be";
  EXPECT_EQ(start(), 101);
  EXPECT_EQ(err.str().rfind("Failed to setup app: ", 0), 0u) << err.str();
  EXPECT_EQ(std::count(platform.log.begin(), platform.log.end(), "window"), 0);
}

TEST_F(Startup, AWindowThatCannotBeCreatedEndsWith101) {
  // The platform's error text is passed through after the setup prefix.
  platform.window_ok = false;
  EXPECT_EQ(start(), 101);
  EXPECT_EQ(err.str(), "Failed to setup app: no window for you\n");
}

}  // namespace
}  // namespace velmora
