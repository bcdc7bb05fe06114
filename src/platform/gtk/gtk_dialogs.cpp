/*
 * Implements the GTK dialogs behind the dialog service: a native save chooser, an information box
 * and an OK/Cancel confirmation. The message boxes carry the product name as their title. No
 * dialog blocks; its result reaches the caller's done callback from a response handler that owns a
 * heap copy of that callback. Each handler destroys its dialog before answering. user_folders
 * reads the download and home folders from GLib.
 */
#include "platform/gtk/gtk_platform.h"

#include "services/dialog_service.h"

namespace velmora::platform::gtk {

namespace {

constexpr const char* kProductName = "Quorvel";

// One heap closure per open dialog, released in the response handler.
template <class F>
void on_response(gpointer dialog, F fn) {
  // The + turns the capture-free lambda into a plain function pointer for G_CALLBACK. The
  // destroy-notify deletes boxed when the handler is disconnected, as happens when the dialog is
  // finalised.
  auto* boxed = new F(std::move(fn));
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](gpointer d, gint response, gpointer p) { (*static_cast<F*>(p))(d, response); }), boxed,
      [](gpointer p, GClosure*) { delete static_cast<F*>(p); }, G_CONNECT_DEFAULT);
}

GtkWidget* message_box(GtkWindow* parent, GtkMessageType type, GtkButtonsType buttons, const std::string& text) {
  // The text goes through "%s", so a '%' in it is never read as a format directive.
  GtkWidget* d = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                        buttons, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(d), kProductName);
  return d;
}

}  // namespace

void GtkDialogs::save(const services::SavePlan& plan, std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(nullptr, parent_, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  // GTK asks before an existing file is replaced, so an accepted path may name one.
  gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  if (plan.folder) gtk_file_chooser_set_current_folder(fc, plan.folder->c_str());
  if (plan.name) gtk_file_chooser_set_current_name(fc, plan.name->c_str());
  for (const auto& f : plan.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, services::extension_pattern(ext).c_str());
    gtk_file_chooser_add_filter(fc, filter);  // takes the floating reference
  }
  on_response(chooser, [done = std::move(done)](gpointer d, gint response) {
    auto answer = done;  // the closure goes with the dialog
    std::optional<std::string> path;
    if (response == GTK_RESPONSE_ACCEPT) {
      GString_ file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d)));
      if (file) {
        // A file name that cannot be converted to UTF-8 is reported as nullopt, the same as a
        // cancel.
        GString_ utf8(g_filename_to_utf8(file.get(), -1, nullptr, nullptr, nullptr));
        if (utf8) path = utf8.get();
      }
    }
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(d));
    // destroy closes the chooser, and the unref drops the reference returned by
    // gtk_file_chooser_native_new; the answer comes only after both.
    g_object_unref(d);
    answer(path);
  });
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

services::UserFolders GtkDialogs::user_folders() const {
  services::UserFolders folders;
  // Each field keeps its default when GLib has no value for it.
  if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) folders.downloads = downloads;
  if (const char* home = g_get_home_dir()) folders.home = home;
  return folders;
}

void GtkDialogs::message(const std::string& text, std::function<void()> done) {
  GtkWidget* d = message_box(parent_, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, text);
  on_response(d, [done = std::move(done)](gpointer dialog, gint) {
    auto answer = done;  // the closure goes with the dialog
    // The callback runs only after the box is destroyed.
    gtk_widget_destroy(GTK_WIDGET(dialog));
    answer();
  });
  gtk_widget_show(d);
}

void GtkDialogs::confirm(const std::string& text, std::function<void(bool)> done) {
  GtkWidget* d = message_box(parent_, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, text);
  // GTK would otherwise let Return activate Cancel.
  gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
  on_response(d, [done = std::move(done)](gpointer dialog, gint response) {
    auto answer = done;  // the closure goes with the dialog
    gtk_widget_destroy(GTK_WIDGET(dialog));
    answer(response == GTK_RESPONSE_OK);
  });
  gtk_widget_show(d);
}

}  // namespace velmora::platform::gtk
