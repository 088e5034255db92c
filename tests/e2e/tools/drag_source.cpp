// A program that offers files for dragging: the files named on its command line, as any file
// manager offers them, from a window titled "drag source" that fills with one big label.
#include <gtk/gtk.h>

namespace {

GSList* files = nullptr;

GdkContentProvider* on_prepare(GtkDragSource*, double, double, gpointer) {
  GdkFileList* list = gdk_file_list_new_from_list(files);
  GdkContentProvider* provider = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list);
  g_boxed_free(GDK_TYPE_FILE_LIST, list);
  return provider;
}

void on_activate(GtkApplication* app, gpointer) {
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  GtkWidget* label = gtk_label_new("drag me");
  GtkDragSource* source = gtk_drag_source_new();
  gtk_drag_source_set_actions(source, GDK_ACTION_COPY);
  g_signal_connect(source, "prepare", G_CALLBACK(on_prepare), nullptr);
  gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(source));
  gtk_window_set_child(GTK_WINDOW(window), label);
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) files = g_slist_append(files, g_file_new_for_commandline_arg(argv[i]));
  GtkApplication* app = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), nullptr);
  char* args[] = {argv[0], nullptr};
  return g_application_run(G_APPLICATION(app), 1, args);
}
