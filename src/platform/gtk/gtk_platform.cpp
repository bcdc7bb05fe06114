#include "platform/gtk/gtk_platform.h"

#include <glib.h>

namespace velmora::platform::gtk {

namespace {

// Where the missing-runtime box points for this backend's engine.
constexpr const char* kRuntimeDownload = "https://webkitgtk.org/";

class GtkPlatform final : public Platform {
 public:
  Result<void> init() override {
    if (!gtk_init_check(nullptr, nullptr)) return Error{"failed to initialise GTK: cannot open display"};
    // The file chooser would otherwise record every saved download in the recent-files list.
    g_object_set(gtk_settings_get_default(), "gtk-recent-files-enabled", FALSE, nullptr);
    return {};
  }

  bool webview_runtime_available() override {
#ifdef VELMORA_TEST_HOOKS
    // Test builds only: play a machine without the engine's helper processes.
    if (g_getenv("SHELL_TEST_NO_RUNTIME")) return false;
#endif
    // The engine is linked in; it is usable when its version answers and its helper processes
    // are installed next to it.
    if (webkit_get_major_version() < 2) return false;
    return g_file_test(WEBKIT_EXEC_DIR "/WebKitWebProcess", G_FILE_TEST_IS_EXECUTABLE);
  }

  void show_missing_runtime(const MissingRuntimeText& text) override {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, nullptr);
    gtk_window_set_title(GTK_WINDOW(dialog), text.title.c_str());
    GString_ link(g_markup_printf_escaped("<a href=\"%s\">%s</a>", kRuntimeDownload, kRuntimeDownload));
    GString_ body(g_markup_printf_escaped("%s\n\n%s", text.first.c_str(), text.download_intro.c_str()));
    GString_ tail(g_markup_printf_escaped("\n\n%s\n", text.other_account.c_str()));
    std::string markup = std::string(body.get()) + link.get() + tail.get();
    gtk_message_dialog_set_markup(GTK_MESSAGE_DIALOG(dialog), markup.c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  }

  std::filesystem::path user_data_dir() override { return g_get_user_data_dir(); }
  services::DialogHost& dialogs() override { return dialogs_; }

  Result<void> create_window(const WindowSetup& setup) override {
    auto window = ShellWindow::create(setup);
    if (!window) return window.error();
    dialogs_.set_parent(window.value()->window());
    g_signal_connect(window.value()->window(), "destroy",
                     G_CALLBACK(+[](GtkWidget*, gpointer self) { static_cast<GtkPlatform*>(self)->quit(0); }), this);
    windows_.push_back(std::move(window.value()));
    return {};
  }

  int run_loop(std::function<void()> on_ready) override {
    loop_ = g_main_loop_new(nullptr, FALSE);
    auto* ready = new std::function<void()>(std::move(on_ready));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        ready, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
    if (!quit_requested_) g_main_loop_run(loop_);
    g_main_loop_unref(loop_);
    loop_ = nullptr;
    return exit_code_;
  }

  void quit(int code) override {
    if (quit_requested_) return;  // the first reason to stop wins
    quit_requested_ = true;
    exit_code_ = code;
    if (loop_) g_main_loop_quit(loop_);
  }

  ~GtkPlatform() override {
    // The process exits right after; windows are left to it rather than torn down mid-loop.
    for (auto& w : windows_) static_cast<void>(w.release());
  }

 private:
  GtkDialogs dialogs_;
  std::vector<std::unique_ptr<ShellWindow>> windows_;
  GMainLoop* loop_ = nullptr;
  bool quit_requested_ = false;
  int exit_code_ = 0;
};

}  // namespace

}  // namespace velmora::platform::gtk

namespace velmora::platform {
std::unique_ptr<Platform> make_platform() { return std::make_unique<gtk::GtkPlatform>(); }
}  // namespace velmora::platform
