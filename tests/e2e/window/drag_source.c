/* A small window that offers one file for dragging, as a file manager would. */
#include <gtk/gtk.h>

/* Set once in main before the loop starts, and read by every drag-data-get callback. */
static const char* file_uri;

static void on_get(GtkWidget* w, GdkDragContext* c, GtkSelectionData* data, guint info, guint time,
                   gpointer user) {
  (void)w; (void)c; (void)info; (void)time; (void)user;
  /* gtk_selection_data_set_uris takes a NULL-terminated list. */
  const char* uris[] = {file_uri, NULL};
  gtk_selection_data_set_uris(data, (gchar**)uris);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  /* gtk_init runs first so it removes GTK's own options from argv. Exactly the one path must then
     remain, or the program exits with 2. */
  if (argc != 2) return 2;
  GFile* file = g_file_new_for_path(argv[1]);
  /* Turns the path into a file URI, the form the URI drag targets carry. */
  file_uri = g_file_get_uri(file);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag-source");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  gtk_window_move(GTK_WINDOW(window), 1400, 100);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  /* Dragging with button 1 offers a copy. No targets are listed here because the next call adds
     the URI targets. */
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(box);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_get), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
