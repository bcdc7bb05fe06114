// The floor for this engine: the least a WebKitGTK program does to show the same page from the
// same asset table. The page's mount is reported exactly as the shell's timing build reports it.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "config/app_config.h"

// Answers each app: request from the embedded asset table, passing the full URI with an empty
// second argument, and hands the body back as a memory stream of its content type.
static void serve(WebKitURISchemeRequest* request, gpointer) {
  auto r = velmora::config::embedded_assets().serve(webkit_uri_scheme_request_get_uri(request), "");
  // g_bytes_new copies the body, so the stream outlives r, which is destroyed when this function
  // returns.
  GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, g_bytes_get_size(bytes), r.content_type.c_str());
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "app", serve, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // When SHELL_TEST_SCRIPT names a file, its whole text runs in the top frame once the document
  // has loaded.
  if (const char* file = g_getenv("SHELL_TEST_SCRIPT")) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    webkit_user_content_manager_add_script(
        content, webkit_user_script_new(text.str().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr));
  }
  // Each message the page posts to the "test" handler becomes one TEST-RESULT line on stdout,
  // flushed at once so a reading process sees it immediately.
  g_signal_connect(content, "script-message-received::test",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer) {
                     // An indent of 0 keeps the JSON on one line.
                     char* json = jsc_value_to_json(webkit_javascript_result_get_js_value(r), 0);
                     std::printf("TEST-RESULT %s\n", json);
                     std::fflush(stdout);
                     g_free(json);
                   }),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "test");
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  // Closing the window ends gtk_main, and with it the program.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  // Every asset of the page, starting here, is answered by serve.
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://localhost/index.html");
  gtk_main();
}
