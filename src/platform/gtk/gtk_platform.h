#pragma once
// The GTK 3 + WebKitGTK backend's pieces, shared among its files.

#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/compat.h"
#include "platform/platform.h"

namespace velmora::platform::gtk {

class GtkDialogs final : public services::DialogHost {
 public:
  void set_parent(GtkWindow* parent) { parent_ = parent; }
  void save(const services::SavePlan& plan, std::function<void(std::optional<std::string>)> done) override;
  void message(const std::string& text, std::function<void()> done) override;
  void confirm(const std::string& text, std::function<void(bool)> done) override;
  services::UserFolders user_folders() const override;

 private:
  GtkWindow* parent_ = nullptr;
};

class DropCapture;

// The window "main" and its web view. Lives until the process ends.
class ShellWindow {
 public:
  static Result<std::unique_ptr<ShellWindow>> create(const WindowSetup& setup);
  ~ShellWindow();

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

 private:
  ShellWindow() = default;
  void load_when_filter_ready();
  void handle_scheme(WebKitURISchemeRequest* request);
  void handle_ipc(WebKitURISchemeRequest* request, std::string command);

  WindowSetup setup_;
  GtkWindow* window_ = nullptr;  // owned by GTK's toplevel list
  WebKitWebView* view_ = nullptr;
  GPtr<WebKitWebContext> context_;
  GPtr<WebKitUserContentManager> content_;
  GPtr<WebKitUserContentFilterStore> filter_store_;
  std::unique_ptr<DropCapture> drops_;
};

}  // namespace velmora::platform::gtk
