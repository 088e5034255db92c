// Files dropped on an app window from another program, read as GTK gives them and handed to the
// page by a script.
#include "shell/gtk/drops.hpp"

#include <cstdio>
#include <string>
#include <vector>


namespace tessel::gtk {
using host::DELIVER_DROP, host::DroppedFile, host::drop_list;
namespace {

// Key under which take() leaves the FileDrops on the target, since on_drop's data is the view.
constexpr const char* DROPS_KEY = "tessel-drops";

// Keeps local regular files only: a path-less file, a folder or one whose info cannot be read is
// skipped.
std::vector<DroppedFile> files_of(const GValue* value) {
  std::vector<DroppedFile> out;
  GdkFileList* list = static_cast<GdkFileList*>(g_value_get_boxed(value));
  g_autoptr(GSList) files = list ? gdk_file_list_get_files(list) : nullptr;
  for (GSList* l = files; l; l = l->next) {
    g_autofree char* path = g_file_get_path(G_FILE(l->data));
    if (!path) continue;  // not on a local disk
    g_autoptr(GFileInfo)
        info = g_file_query_info(G_FILE(l->data), G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_TIME_MODIFIED,
                                 G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    if (!info || g_file_info_get_file_type(info) != G_FILE_TYPE_REGULAR) continue;
    g_autofree char* name = g_file_get_basename(G_FILE(l->data));
    g_autoptr(GDateTime) modified = g_file_info_get_modification_date_time(info);
    // The modification time goes in milliseconds, so 100 seconds after the epoch becomes 100000;
    // an unknown time is 0.
    out.push_back({name, path, modified ? g_date_time_to_unix(modified) * 1000 : 0});
  }
  return out;
}

// Calls DELIVER_DROP in the page with list, type, x and y as one dictionary; the reply is read
// only to log a failure.
void deliver(WebKitWebView* view, const char* type, double x, double y, const std::string& list) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "list", g_variant_new_string(list.c_str()));
  g_variant_builder_add(&args, "{sv}", "type", g_variant_new_string(type));
  g_variant_builder_add(&args, "{sv}", "x", g_variant_new_double(x));
  g_variant_builder_add(&args, "{sv}", "y", g_variant_new_double(y));
  webkit_web_view_call_async_javascript_function(
      view, DELIVER_DROP, -1, g_variant_builder_end(&args), nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer) {
        g_autoptr(GError) error = nullptr;
        g_autoptr(JSCValue)
            value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (error) std::fprintf(stderr, "could not hand the dropped files to the page: %s\n", error->message);
      },
      nullptr);
}

// Empty until GTK has read the drag's data.
std::vector<DroppedFile> pending_files(GtkDropTarget* target) {
  const GValue* value = gtk_drop_target_get_value(target);
  return value && G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST) ? files_of(value) : std::vector<DroppedFile>{};
}

// A drag that, read, holds no files is refused here: addresses of the web, not files, are the
// engine's to take. What a drag holds is known only once read, which may be after it has entered.
bool rejected(GtkDropTarget* target, const std::vector<DroppedFile>& files) {
  // Nothing is refused while the value is still unread.
  if (!gtk_drop_target_get_value(target) || !files.empty()) return false;
  gtk_drop_target_reject(target);
  return true;
}

// The files are looked at once per event, which comes with every move of the pointer.
GdkDragAction on_drag_over(GtkDropTarget* target, double x, double y, gpointer view) {
  const auto files = pending_files(target);
  if (rejected(target, files)) return GdkDragAction{};
  auto* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(target));
  // The enter signal and every motion share this handler; the current event tells the page which
  // it was.
  const bool entering = event && gdk_event_get_event_type(event) == GDK_DRAG_ENTER;
  // No token yet: the files are registered only on drop.
  deliver(WEBKIT_WEB_VIEW(view), entering ? "dragenter" : "dragover", x, y, drop_list(files, ""));
  return GDK_ACTION_COPY;
}

// Leaving carries no files and no position.
void on_drag_leave(GtkDropTarget*, gpointer view) { deliver(WEBKIT_WEB_VIEW(view), "dragleave", 0, 0, "[]"); }

}  // namespace

gboolean FileDrops::on_drop(GtkDropTarget* target, const GValue* value, double x, double y, gpointer view) {
  auto* self = static_cast<FileDrops*>(g_object_get_data(G_OBJECT(target), DROPS_KEY));
  auto files = files_of(value);
  // FALSE declines the drop when no file is usable.
  if (!self || files.empty()) return FALSE;
  // The registry keeps the files for this view and gives back the list the page receives.
  deliver(WEBKIT_WEB_VIEW(view), "drop", x, y, self->registry_.add(view, files));
  return TRUE;
}

void FileDrops::take(WebKitWebView* view) {
  GtkDropTarget* target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
  g_object_set_data(G_OBJECT(target), DROPS_KEY, this);
  // Preload reads the data during the drag, so enter and motion can see whether it holds files.
  gtk_drop_target_set_preload(target, TRUE);
  // Capture phase puts this target ahead of the engine's own.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
  g_signal_connect(target, "enter", G_CALLBACK(on_drag_over), view);
  g_signal_connect(target, "motion", G_CALLBACK(on_drag_over), view);
  // Data read after entering is checked when it arrives, so a drag without files is refused then.
  g_signal_connect(target, "notify::value", G_CALLBACK(+[](GtkDropTarget* target, GParamSpec*, gpointer) {
                     rejected(target, pending_files(target));
                   }),
                   nullptr);
  g_signal_connect(target, "leave", G_CALLBACK(on_drag_leave), view);
  g_signal_connect(target, "drop", G_CALLBACK(on_drop), view);
  gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(target));
}

Result<std::string> FileDrops::file(const char* path, WebKitWebView* view, const char* origin) const {
  // Null arguments become empty strings before the registry looks them up.
  return registry_.file(path ? path : "", view, origin ? origin : "", front_end_);
}

}  // namespace tessel::gtk
