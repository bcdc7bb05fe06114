#pragma once
// The start-up routine, over any platform. run() (run.h) calls it with the GTK backend.

#include <cstddef>
#include <functional>
#include <iosfwd>

#include "config/app_config.h"
#include "lib/result.h"
#include "platform/platform.h"

namespace velmora {

inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;
inline constexpr int kFatalExit = 101;
inline constexpr std::string_view kNoRuntimeError = "Could not find the webview runtime, make sure it is installed";

using ContextBuilder = std::function<config::AppContext()>;

// Runs fn on a new thread with the given stack size and waits for it to end.
Result<void> run_on_thread(const char* name, std::size_t stack_size, const std::function<void()>& fn);

struct StartupOptions {
  std::size_t context_stack_size = kContextStackSize;
};

// Returns the process's exit code: 0 when the window was closed, 101 after a fatal error,
// which is reported on `err`.
int run_app(platform::Platform& platform, const ContextBuilder& build_context, std::ostream& err,
            StartupOptions options = {});

}  // namespace velmora
