#pragma once
// What the start-up routine needs from a windowing system and web engine. The GTK backend is
// the one built here; tests supply their own.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "bridge/dispatcher.h"
#include "config/app_config.h"
#include "lib/result.h"
#include "services/dialog_host.h"

namespace velmora::platform {

// The texts of the box shown when no web-view runtime is installed.
struct MissingRuntimeText {
  std::string title = "Error";
  std::string first = "Could not find the WebView2 Runtime.";
  std::string download_intro = "Make sure it is installed or download it from ";
  std::string other_account =
      "You may have it installed on another user account, but it is not available for this one.";
};

// Everything a window needs once the event loop is ready.
struct WindowSetup {
  const config::AppContext* context = nullptr;
  const config::WindowConfig* window = nullptr;
  const bridge::Dispatcher* dispatcher = nullptr;
  std::filesystem::path data_dir;
  std::string page_script;  // the bridge and the services' page-side scripts, in order
  std::string token;        // held only by the top frame's bridge
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Creates the windowing runtime and its event loop on the calling (main) thread.
  virtual Result<void> init() = 0;
  // Whether a web-view runtime is installed; asked once, after init().
  virtual bool webview_runtime_available() = 0;
  // Shows the missing-runtime box without an owner window; returns when it is closed.
  virtual void show_missing_runtime(const MissingRuntimeText& text) = 0;

  virtual std::filesystem::path user_data_dir() = 0;
  virtual services::DialogHost& dialogs() = 0;

  virtual Result<void> create_window(const WindowSetup& setup) = 0;

  // Runs the loop; calls on_ready once it runs; returns the exit code once it ends.
  virtual int run_loop(std::function<void()> on_ready) = 0;
  // Ends the loop with this exit code.
  virtual void quit(int code) = 0;
};

std::unique_ptr<Platform> make_platform();

}  // namespace velmora::platform
