/*
 * Sets up and runs the shell. Services are created first, and the configuration context is built
 * on a dedicated large-stack thread and joined. The services are then registered with a dispatcher
 * that takes the context's permissions, and the platform loop creates the start-up windows.
 * Built-in services join only after platform init succeeds, and page scripts are collected once
 * every service is registered. Each setup failure is written to err and becomes kFatalExit.
 */
#include "lib/startup.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <ostream>

#include "bridge/dispatcher.h"
#include "bridge/page_scripts.h"
#include "bridge/path_scope.h"
#include "services/dialog_service.h"
#include "services/fs_service.h"
#include "services/task_runner.h"

namespace velmora {

namespace {

struct ThreadCall {
  const std::function<void()>* fn;
  const char* name;
};

void* thread_main(void* arg) {
  auto* call = static_cast<ThreadCall*>(arg);
  // Names the thread; "context-builder" is 15 characters, within the 16-byte limit Linux puts on
  // thread names.
  pthread_setname_np(pthread_self(), call->name);
  (*call->fn)();
  return nullptr;
}

}  // namespace

Result<void> run_on_thread(const char* name, std::size_t stack_size, const std::function<void()>& fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread{};
  // call and fn live on this stack; they stay valid for the thread because this function joins
  // before returning.
  ThreadCall call{&fn, name};
  // A failed stack-size setting skips creation and reports its own error code.
  if (rc == 0) rc = pthread_create(&thread, &attr, &thread_main, &call);
  pthread_attr_destroy(&attr);
  if (rc != 0) return Error{std::strerror(rc)};
  pthread_join(thread, nullptr);
  return {};
}

int run_app(platform::Platform& platform, const ContextBuilder& build_context, std::ostream& err,
            StartupOptions options) {
  // Services first, dialog then fs; they reach the platform only once the loop runs.
  bridge::PathScope scope;
  services::ThreadPool workers;
  std::vector<bridge::Service> services;
  services.push_back(services::make_dialog_service(platform.dialogs(), scope,
                                                   std::string(scripts::dialog()) + "\ninstallDialogs(window);"));
  services.push_back(services::make_fs_service(scope, workers));

  // The configuration is built on its own thread with a large stack, and joined.
  std::unique_ptr<config::AppContext> context;
  std::string build_error;
  // Exceptions are caught on the thread and passed back as text, so a failed build shows up as a
  // null context after the join.
  auto started = run_on_thread("context-builder", options.context_stack_size, [&] {
    try {
      context = std::make_unique<config::AppContext>(build_context());
    } catch (const std::exception& e) {
      build_error = e.what();
    } catch (...) {
      build_error = "unknown error";
    }
  });
  if (!started) {
    err << "unable to create thread with 8MiB stack: " << started.error().message << std::endl;
    return kFatalExit;
  }
  if (!context) {
    err << "thread 'context-builder' failed: " << build_error << "\n"
        << "error: failed to create the generated configuration context" << std::endl;
    return kFatalExit;
  }

  bridge::Dispatcher dispatcher(context->permissions);
  // Each service is moved into the dispatcher, which leaves the vector's elements moved-from.
  for (auto& s : services) dispatcher.register_service(std::move(s));

  if (auto ready = platform.init(); !ready) {
    err << "error while running application: " << ready.error().message << std::endl;
    return kFatalExit;
  }
  const bool has_runtime = platform.webview_runtime_available();
  for (auto& s : bridge::builtin_services()) dispatcher.register_service(std::move(s));

  std::vector<std::string> page_scripts;
  for (const auto& s : dispatcher.services()) page_scripts.push_back(s.page_script);
  // One token is shared by the composed page scripts and every window's setup.
  const std::string token = scripts::make_token();

  int fatal = 0;
  // Records the fatal code and asks the loop to quit. Callers return right after, so windows later
  // in the list are not created.
  auto fail_setup = [&](const std::string& what) {
    err << "Failed to setup app: " << what << std::endl;
    fatal = kFatalExit;
    platform.quit(kFatalExit);
  };

  int code = platform.run_loop([&] {
    for (const config::WindowConfig& window : context->windows) {
      if (!window.create_at_start) continue;
      // Every window gets the same data folder, named by the app identifier; create_directories
      // reports no error when the folder already exists.
      std::filesystem::path data_dir = platform.user_data_dir() / context->identity.identifier;
      std::error_code ec;
      std::filesystem::create_directories(data_dir, ec);
      if (ec) return fail_setup("could not create the data folder " + data_dir.string() + ": " + ec.message());
      if (!has_runtime) {
        platform.show_missing_runtime(platform::MissingRuntimeText{});
        return fail_setup("runtime error: " + std::string(kNoRuntimeError));
      }
      platform::WindowSetup setup{context.get(), &window, &dispatcher, data_dir, scripts::compose(token, page_scripts),
                                  token};
      if (auto made = platform.create_window(setup); !made) return fail_setup(made.error().message);
    }
  });
  // A setup failure overrides whatever code the loop returns after quit.
  return fatal ? fatal : code;
}

}  // namespace velmora
