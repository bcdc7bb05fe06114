#pragma once
// Dropped files for the page. WebKitGTK (2.50) delivers the page's drop event with no files;
// until it hands trusted file drops to the page again, the files are captured from GTK's drag
// signals, served under a reserved path, and re-dispatched to the page by drop.js.

#include <string>
#include <vector>

#include "bridge/drop_registry.h"
#include "platform/gtk/compat.h"

namespace velmora::platform::gtk {

class DropCapture {
 public:
  DropCapture(WebKitWebView* view, WebKitUserContentManager* content, const std::string& token);
  ~DropCapture();

  // Serves /__shell/drop/<id>, streamed from disk; only files captured from a drop.
  void serve(WebKitURISchemeRequest* request, const std::string& id);

 private:
  static void on_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint, gpointer self);
  static gboolean on_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);

  WebKitWebView* view_;
  std::vector<std::string> last_paths_;
  bridge::DropRegistry registry_;
  gulong data_handler_ = 0, drop_handler_ = 0;
};

}  // namespace velmora::platform::gtk
