/*
 * Captures files dropped on the web view from GTK's drag signals and hands them to the page.
 * on_data keeps the regular local files of each URI list. on_drop registers them, receiving ids
 * and URLs, then fires a 'velmora-native-drop' event with each file's url, name and MIME type.
 * serve later streams a registered file when the page asks for it by id. last_paths_ is the only
 * state the two signal handlers share.
 */
#include "platform/gtk/drop_capture.h"

#include <nlohmann/json.hpp>

#include "bridge/page_scripts.h"

namespace velmora::platform::gtk {

DropCapture::DropCapture(WebKitWebView* view, WebKitUserContentManager* content, const std::string& token)
    : view_(view) {
  // The token is JSON-encoded so it lands in the script as a quoted, escaped string literal. The
  // wrapping function keeps the script's names out of the page's global scope.
  std::string source = std::string(scripts::drop()) + "\ninstallDropFix(window, " + nlohmann::json(token).dump() + ");";
  source = "(function () {\n" + source + "\n})();";
  const char* allow[] = {"app://localhost/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // Connected before WebKit's own handlers run (they are class handlers, run last).
  data_handler_ = g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), this);
  drop_handler_ = g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), this);
}

DropCapture::~DropCapture() {
  // Disconnecting here stops GTK from calling the handlers with a dangling this once the object is
  // gone.
  g_signal_handler_disconnect(view_, data_handler_);
  g_signal_handler_disconnect(view_, drop_handler_);
}

void DropCapture::on_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer p) {
  auto* self = static_cast<DropCapture*>(p);
  gchar** uris = gtk_selection_data_get_uris(data);
  // A selection without URIs leaves the previous capture in place.
  if (!uris) return;
  self->last_paths_.clear();
  for (gchar** u = uris; *u; ++u) {
    // Non-file URIs fail conversion and are skipped, and so are directories and other non-regular
    // files.
    GString_ path(g_filename_from_uri(*u, nullptr, nullptr));
    if (path && g_file_test(path.get(), G_FILE_TEST_IS_REGULAR)) self->last_paths_.push_back(path.get());
  }
  g_strfreev(uris);
}

gboolean DropCapture::on_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer p) {
  auto* self = static_cast<DropCapture*>(p);
  // Nothing captured means nothing is re-dispatched.
  if (self->last_paths_.empty()) return FALSE;
  nlohmann::json list = nlohmann::json::array();
  for (const bridge::DropItem& item : self->registry_.add(self->last_paths_)) {
    // The type is guessed from the file name alone, without reading content; an unknown type is
    // sent as an empty string.
    GString_ type(g_content_type_guess(item.path.c_str(), nullptr, 0, nullptr));
    GString_ mime(type ? g_content_type_get_mime_type(type.get()) : nullptr);
    list.push_back({{"url", item.url}, {"name", item.name}, {"type", mime ? mime.get() : ""}});
  }
  // Cleared so that a later drop without file data does not resend these files.
  self->last_paths_.clear();
  std::string js = "window.dispatchEvent(new CustomEvent('velmora-native-drop', {detail: " + list.dump() + "}));";
  webkit_web_view_evaluate_javascript(self->view_, js.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  return FALSE;  // WebKit goes on and delivers the page's drop event
}

void DropCapture::serve(WebKitURISchemeRequest* request, const std::string& id) {
  auto path = registry_.find(id);
  // Each step runs only if the previous one succeeded, so an unknown id and an unreadable file
  // both end in the same not-found error.
  GPtr<GFile> file(path ? g_file_new_for_path(path->c_str()) : nullptr);
  GPtr<GFileInfo> info(
      file ? g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                               G_FILE_QUERY_INFO_NONE, nullptr, nullptr)
           : nullptr);
  GPtr<GFileInputStream> stream(info ? g_file_read(file.get(), nullptr, nullptr) : nullptr);
  if (!stream) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(G_INPUT_STREAM(stream.get()), g_file_info_get_size(info.get()));
  const char* type = g_file_info_get_content_type(info.get());
  GString_ mime(type ? g_content_type_get_mime_type(type) : nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime ? mime.get() : "application/octet-stream");
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace velmora::platform::gtk
