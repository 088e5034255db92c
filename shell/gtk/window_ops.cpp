// The window module's queries about the calling page's own window, answered from GTK.
#include <string>

#include "shell/gtk/backend.hpp"

namespace tessel::gtk {
namespace {

Json size_of(GtkWidget* widget) {
  return Json{{"width", gtk_widget_get_width(widget)}, {"height", gtk_widget_get_height(widget)}};
}

bool toplevel_state(GtkWindow* window, GdkToplevelState state) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  return surface && GDK_IS_TOPLEVEL(surface) && (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & state);
}

// "dark" when the desktop asks apps for a dark look, through either of GTK's settings.
std::string theme() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean prefer_dark = FALSE;
  g_autofree char* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  std::string theme_name = name ? name : "";
  bool dark = prefer_dark || theme_name.ends_with("-dark") || theme_name.ends_with(":dark");
  return dark ? "dark" : "light";
}

Json monitor_json(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const char* name = gdk_monitor_get_connector(monitor);
  return Json{{"name", name ? Json(name) : Json(nullptr)},
              {"size", {{"width", area.width}, {"height", area.height}}},
              {"position", {{"x", area.x}, {"y", area.y}}},
              {"scaleFactor", gdk_monitor_get_scale_factor(monitor)}};
}

Json monitors() {
  Json all = Json::array();
  GListModel* list = gdk_display_get_monitors(gdk_display_get_default());
  for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
    auto* monitor = GDK_MONITOR(g_list_model_get_item(list, i));
    all.push_back(monitor_json(monitor));
    g_object_unref(monitor);
  }
  return all;
}

}  // namespace

std::optional<InvokeResult> GtkBackend::window_query(const Entry& e, const std::string& command, const Json& args) {
  auto* window = GTK_WIDGET(e.window);
  auto is = [&](const char* op) { return command == module_key("window", op); };
  if (is("inner_size")) return size_of(GTK_WIDGET(e.view));
  if (is("outer_size")) return size_of(window);
  if (is("title")) return Json(gtk_window_get_title(e.window) ? gtk_window_get_title(e.window) : "");
  if (is("scale_factor")) return Json(gtk_widget_get_scale_factor(window));
  if (is("theme")) return Json(theme());
  if (is("is_fullscreen")) return Json(static_cast<bool>(gtk_window_is_fullscreen(e.window)));
  if (is("is_maximized")) return Json(static_cast<bool>(gtk_window_is_maximized(e.window)));
  if (is("is_minimized")) return Json(toplevel_state(e.window, GDK_TOPLEVEL_STATE_MINIMIZED));
  if (is("is_focused")) return Json(static_cast<bool>(gtk_window_is_active(e.window)));
  if (is("is_decorated")) return Json(static_cast<bool>(gtk_window_get_decorated(e.window)));
  if (is("is_resizable")) return Json(static_cast<bool>(gtk_window_get_resizable(e.window)));
  if (is("is_closable")) return Json(static_cast<bool>(gtk_window_get_deletable(e.window)));
  // GTK keeps no such flags: a window can always be maximised and minimised there.
  if (is("is_maximizable") || is("is_minimizable")) return Json(true);
  if (is("is_visible")) return Json(static_cast<bool>(gtk_widget_get_visible(window)));
  if (is("is_enabled")) return Json(static_cast<bool>(gtk_widget_get_sensitive(window)));
  // GTK 4 cannot keep a window above others; none is.
  if (is("is_always_on_top")) return Json(false);
  // Android's and iOS's; nothing here.
  if (is("activity_name") || is("scene_identifier")) return Json(nullptr);
  if (is("available_monitors")) return monitors();
  if (is("monitor_from_point")) {
    if (!args.is_object() || !args.value("x", Json()).is_number() || !args.value("y", Json()).is_number())
      return std::unexpected("invalid args for `" + command + "`: expected the number members `x` and `y`");
    const double x = args["x"].get<double>(), y = args["y"].get<double>();
    for (const Json& monitor : monitors()) {
      const double left = monitor["position"]["x"], top = monitor["position"]["y"];
      const double width = monitor["size"]["width"], height = monitor["size"]["height"];
      if (x >= left && x < left + width && y >= top && y < top + height) return monitor;
    }
    return Json(nullptr);
  }
  if (is("current_monitor")) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(e.window));
    GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_surface(gdk_display_get_default(), surface) : nullptr;
    return monitor ? monitor_json(monitor) : Json(nullptr);
  }
  return std::nullopt;
}

}  // namespace tessel::gtk
