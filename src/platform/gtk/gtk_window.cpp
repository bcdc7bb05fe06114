/*
 * Builds the shell's web view window and answers every request made on the shell's own scheme.
 * create() gives the view a web context whose storage lives in the data folder, registers the
 * scheme handler, injects the page script and sets up the GTK window, but loading waits in
 * load_when_filter_ready until the network filter has compiled. handle_scheme sends each scheme
 * request down one path chosen by bridge::classify: IPC calls go to handle_ipc, drop paths go to
 * DropCapture, and everything else goes to the asset server. An IPC call keeps its state in a heap
 * Call that is handed from handle_ipc through the async body read to dispatch_call, and the
 * dispatcher's reply finishes the request on the main thread.
 */
#include <libsoup/soup.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "bridge/drop_registry.h"
#include "bridge/page_scripts.h"
#include "platform/gtk/drop_capture.h"
#include "platform/gtk/gtk_platform.h"

namespace velmora::platform::gtk {

namespace {

// The key under which the compiled network filter is saved in the filter store.
constexpr const char* kFilterId = "velmora-network";

// Compares every byte pair and ORs their XOR into diff, so the time taken does not depend on where
// the tokens first differ; only a length mismatch returns early. Example: "ab" against "ac" gives
// diff = 'b' ^ 'c' = 1, so the result is false.
bool same_token(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Answers a scheme request with body, an optional Content-Security-Policy and, on every reply,
// Cache-Control: no-store, so WebKit fetches each asset and IPC reply afresh.
void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, GBytes* body,
            const std::optional<std::string>& csp = std::nullopt) {
  // The memory stream takes its own reference to body, so callers may release theirs once this
  // returns.
  GPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (csp) soup_message_headers_append(headers, "Content-Security-Policy", csp->c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish_text(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                 const std::string& text) {
  // Copies text into new GBytes, so the caller's string need not outlive the response.
  BytesPtr bytes(g_bytes_new(text.data(), text.size()));
  finish(request, status, content_type, bytes.get());
}

// Header names are lower-cased so later lookups ignore case; a repeated name keeps its last value,
// and a request without headers yields an empty map.
std::map<std::string, std::string> request_headers(WebKitURISchemeRequest* request) {
  std::map<std::string, std::string> out;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!headers) return out;
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer data) {
        std::string key(name);
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        (*static_cast<std::map<std::string, std::string>*>(data))[key] = value;
      },
      &out);
  return out;
}

// Returns null unless the buffer holds exactly width*height*4 bytes of 8-bit RGBA and width is
// nonzero; a 16×16 icon needs 1024 bytes. The pixbuf keeps its own reference to the bytes, and the
// caller owns the pixbuf that is returned.
GdkPixbuf* icon_pixbuf(const config::Icon& icon) {
  if (icon.width == 0 || icon.rgba.size() != std::size_t(icon.width) * icon.height * 4) return nullptr;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

// Every new-window request is dropped, and so is every navigation whose URI is missing or fails
// bridge::is_own_url; returning TRUE marks the decision as taken here. All other decision types
// fall through to WebKit's default.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(req);
    if (!uri || !bridge::is_own_url(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;  // the default: use
}

#ifdef VELMORA_TEST_HOOKS
// Test builds only: a script from SHELL_TEST_SCRIPT runs after each page, and what it posts to
// the "test" handler is printed as one line on standard output.
void install_test_hook(WebKitUserContentManager* content, WebKitSettings* settings) {
  // Sends console messages to stdout so the test runner can read them; an unreadable script file
  // ends up as an empty script.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  const char* file = g_getenv("SHELL_TEST_SCRIPT");
  if (!file) return;
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  WebKitUserScript* script = webkit_user_script_new(text.str().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, "script-message-received::test",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
                     JSCValue* value = webkit_javascript_result_get_js_value(result);
                     GString_ json(jsc_value_to_json(value, 0));
                     std::printf("TEST-RESULT %s\n", json ? json.get() : "null");
                     std::fflush(stdout);
                   }),
                   nullptr);
  // Without registering the handler, messages the page posts to "test" never reach the signal
  // connected above.
  webkit_user_content_manager_register_script_message_handler(content, "test");
}
#endif

}  // namespace

Result<std::unique_ptr<ShellWindow>> ShellWindow::create(const WindowSetup& setup) {
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<ShellWindow> self(new ShellWindow());
  self->setup_ = setup;
  const config::WindowConfig& cfg = *setup.window;

  // The page's storage lives in the data folder, so settings survive restarts.
  std::string data = setup.data_dir.string(), cache = (setup.data_dir / "cache").string();
  GPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  self->context_.reset(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  // The handler gets a raw self with no destroy notify; this relies on the window living until the
  // process ends.
  webkit_web_context_register_uri_scheme(
      self->context_.get(), std::string(bridge::kScheme).c_str(),
      [](WebKitURISchemeRequest* request, gpointer p) { static_cast<ShellWindow*>(p)->handle_scheme(request); },
      self.get(), nullptr);

  self->content_.reset(webkit_user_content_manager_new());
  const char* allow[] = {"app://localhost/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(setup.page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(self->content_.get(), script);
  webkit_user_script_unref(script);

  // The view is bound to this context and content manager, so the scheme, storage, scripts and
  // filter all apply to it.
  self->view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", self->context_.get(),
                                             "user-content-manager", self->content_.get(), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(self->view_);
  // Devtools follow the config; scripts may not open windows, and file URLs get no cross-file or
  // universal access.
  webkit_settings_set_enable_developer_extras(settings, cfg.devtools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
#ifdef VELMORA_TEST_HOOKS
  install_test_hook(self->content_.get(), settings);
#endif
  g_signal_connect(self->view_, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  // WebKitGTK binds no zoom to keys or the wheel, and the shell adds none (zoom_hotkeys off).
  self->drops_ = std::make_unique<DropCapture>(self->view_, self->content_.get(), setup.token);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  self->window_ = GTK_WINDOW(window);
  gtk_window_set_title(self->window_, cfg.title.c_str());
  // The config sizes are converted to int; the hints carry only a minimum size, because only
  // GDK_HINT_MIN_SIZE is passed.
  gtk_window_set_default_size(self->window_, int(cfg.width), int(cfg.height));
  GdkGeometry hints{};
  hints.min_width = int(cfg.min_width);
  hints.min_height = int(cfg.min_height);
  gtk_window_set_geometry_hints(self->window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(self->window_, cfg.resizable);
  gtk_window_set_decorated(self->window_, cfg.decorations);
  // A missing or malformed default icon simply leaves the window with the system icon.
  if (GdkPixbuf* icon = icon_pixbuf(setup.context->default_icon)) {
    gtk_window_set_icon(self->window_, icon);
    g_object_unref(icon);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(self->view_));
  gtk_widget_show_all(window);
  if (cfg.focused) gtk_window_present(self->window_);

  // Nothing is loaded yet; the start page is loaded from the filter callback.
  self->load_when_filter_ready();
  return self;
}

ShellWindow::~ShellWindow() = default;

// Compiles the context's filter JSON asynchronously into a store under data_dir/content-filters.
// On success the callback attaches the filter and loads kOrigin + "/" + the window's url, so url
// "index.html" loads kOrigin/index.html. this is passed raw, which relies on the window living
// until exit.
void ShellWindow::load_when_filter_ready() {
  // The page loads only once the network filter is in place, so no request slips past it.
  std::string dir = (setup_.data_dir / "content-filters").string();
  filter_store_.reset(webkit_user_content_filter_store_new(dir.c_str()));
  const std::string& rules = setup_.context->content_filter_json;
  GBytes* bytes = g_bytes_new(rules.data(), rules.size());
  webkit_user_content_filter_store_save(
      filter_store_.get(), kFilterId, bytes, nullptr,
      [](GObject* store, GAsyncResult* result, gpointer p) {
        auto* self = static_cast<ShellWindow*>(p);
        GError* raw = nullptr;
        WebKitUserContentFilter* filter =
            webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &raw);
        ErrorPtr error(raw);
        if (!filter) {
          // Without the filter the page would reach more than its policy allows.
          g_printerr("Failed to setup app: the network filter did not compile: %s\n",
                     error ? error->message : "unknown error");
          // Exits with code 101 before any page is loaded.
          std::exit(101);
        }
        webkit_user_content_manager_add_filter(self->content_.get(), filter);
        webkit_user_content_filter_unref(filter);
        std::string start = std::string(bridge::kOrigin) + "/" + self->setup_.window->url;
        webkit_web_view_load_uri(self->view_, start.c_str());
      },
      this);
  g_bytes_unref(bytes);
}

void ShellWindow::handle_scheme(WebKitURISchemeRequest* request) {
  const char* uri_c = webkit_uri_scheme_request_get_uri(request);
  // A missing URI is classified as an empty string, and a missing method counts as GET.
  std::string uri = uri_c ? uri_c : "";
  bridge::ShellTarget target = bridge::classify(uri);
  const char* method_c = webkit_uri_scheme_request_get_http_method(request);
  std::string method = method_c ? method_c : "GET";

  switch (target.kind) {
    case bridge::ShellPath::ipc:
      // IPC accepts only POST; any other method gets a 405 and is never dispatched.
      if (method != "POST") return finish_text(request, 405, "text/plain", "method not allowed");
      return handle_ipc(request, std::move(target.argument));
    case bridge::ShellPath::drop:
      // Drop paths are served only to this window's own view; requests from any other view get the
      // same 404 as an unknown path.
      if (webkit_uri_scheme_request_get_web_view(request) != view_)
        return finish_text(request, 404, "text/plain", "not found");
      return drops_->serve(request, target.argument);
    case bridge::ShellPath::unknown: return finish_text(request, 404, "text/plain", "not found");
    // Only requests the classifier marks as none fall through to the asset server.
    case bridge::ShellPath::none: break;
  }

  config::ServeResponse served = setup_.context->assets->serve(uri, setup_.context->policy);
  // The body is moved onto the heap and the vector is freed by the GBytes free function when the
  // last reference drops. This avoids a copy and keeps the data alive while WebKit reads the
  // stream.
  auto* body = new std::vector<std::uint8_t>(std::move(served.body));
  BytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body));
  finish(request, served.status, served.content_type, bytes.get(), served.csp);
}

namespace {

// Carries one IPC call across the async body read. It is handed on as a raw pointer and taken back
// into a unique_ptr by whichever function holds it next. request keeps a reference so the request
// outlives the wait, while dispatcher is not owned.
struct Call {
  GPtr<WebKitURISchemeRequest> request;
  bridge::IpcRequest ipc;
  bridge::Sender sender;
  const bridge::Dispatcher* dispatcher;
};

// Takes ownership of raw. The request gets an extra reference held by a shared_ptr, so the reply
// callback can still finish it after Call is freed, whichever thread calls it; the last copy
// unrefs it.
void dispatch_call(Call* raw) {
  std::unique_ptr<Call> call(raw);
  auto request = std::shared_ptr<WebKitURISchemeRequest>(
      static_cast<WebKitURISchemeRequest*>(g_object_ref(call->request.get())), g_object_unref);
  call->dispatcher->dispatch(call->ipc, call->sender, [request](const bridge::CommandResult& result) {
    bridge::HttpReply reply = bridge::to_http(result);
    // Scheme requests are finished on the main thread, whichever thread answered.
    on_main_thread([request, reply] { finish_text(request.get(), reply.status, reply.content_type, reply.body); });
  });
}

// Owns both the Call and the memory stream's only reference. A negative splice result answers 400
// with GIO's message, and a null data pointer leaves the body empty.
void body_read(GObject* source, GAsyncResult* result, gpointer p) {
  std::unique_ptr<Call> call(static_cast<Call*>(p));
  GPtr<GOutputStream> sink(G_OUTPUT_STREAM(source));
  GError* raw = nullptr;
  gssize n = g_output_stream_splice_finish(sink.get(), result, &raw);
  ErrorPtr error(raw);
  if (n < 0)
    return finish_text(call->request.get(), 400, "text/plain",
                       std::string("unreadable request body: ") + (error ? error->message : ""));
  auto* mem = G_MEMORY_OUTPUT_STREAM(sink.get());
  auto* data = static_cast<const std::uint8_t*>(g_memory_output_stream_get_data(mem));
  if (data) call->ipc.body.assign(data, data + g_memory_output_stream_get_data_size(mem));
  // Ownership of the Call passes on to dispatch_call.
  dispatch_call(call.release());
}

}  // namespace

void ShellWindow::handle_ipc(WebKitURISchemeRequest* request, std::string command) {
  auto* call = new Call{ref(request), {}, {}, setup_.dispatcher};
  call->ipc.command = std::move(command);
  call->ipc.headers = request_headers(request);

  WebKitWebView* from = webkit_uri_scheme_request_get_web_view(request);
  // The window label is set only when the request comes from this window's view; otherwise it
  // stays empty.
  call->sender.window_label = from == view_ ? setup_.window->label : std::string();
  if (const std::string* origin = call->ipc.header("origin")) call->sender.origin = *origin;
  const char* view_uri = webkit_web_view_get_uri(view_);
  call->sender.view_uri = view_uri ? view_uri : "";
  const std::string* token = call->ipc.header(bridge::kTokenHeader);
  // top_frame is true only when the token header exists and matches setup_.token exactly; a
  // missing header gives false.
  call->sender.top_frame = token && same_token(*token, setup_.token);

  // Bodies are read without blocking the main loop; large downloads arrive as one buffer.
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  // Without a body stream the call is dispatched at once with an empty body.
  if (!body) return dispatch_call(call);
  // Both streams are closed after the copy, and the new memory stream's reference goes to
  // body_read as the source object.
  g_output_stream_splice_async(
      g_memory_output_stream_new_resizable(), body,
      GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
      G_PRIORITY_DEFAULT, nullptr, body_read, call);
  // Releases the reference to the body stream that was taken for the splice.
  g_object_unref(body);
}

}  // namespace velmora::platform::gtk
