// What GTK and the X server tell about windows, screens and the pointer, for the core's
// window and web-view operations; and the images GdkPixbuf reads.
#include "shell/gtk/window_ops.hpp"

#include <string>

#include "shell/gtk/x11.hpp"

namespace tessel::gtk {
namespace {

// The largest image decode_image makes: 16 million pixels (64 MiB of RGBA). A small file can
// otherwise ask for gigabytes.
constexpr std::int64_t MAX_IMAGE_PIXELS = 16 << 20;

Size size_of(GtkWidget* widget) { return {gtk_widget_get_width(widget), gtk_widget_get_height(widget)}; }

// False before the window has a surface or for a non-toplevel surface; otherwise true when any bit
// of `state` is set.
bool toplevel_state(GtkWindow* window, GdkToplevelState state) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  return surface && GDK_IS_TOPLEVEL(surface) && (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & state);
}

// The connector name may be null, giving no name; GDK's integer scale factor is widened, so a 2x
// monitor gives 2.0.
Monitor monitor_of(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const char* name = gdk_monitor_get_connector(monitor);
  return Monitor{.name = name ? std::optional<std::string>(name) : std::nullopt,
                 .size = {area.width, area.height},
                 .position = {area.x, area.y},
                 .scale_factor = static_cast<double>(gdk_monitor_get_scale_factor(monitor))};
}

// Where the window's own area (without the shadow GTK draws around it) starts on the screen.
// Only X tells; Wayland keeps positions from clients.
std::optional<Position> outer_position(GtkWindow* window) {
  auto origin = x11_surface_origin(gtk_native_get_surface(GTK_NATIVE(window)));
  if (!origin) return std::nullopt;
  double shadow_x = 0, shadow_y = 0;
  // The transform is where the window's content sits inside its surface, the shadow's width: a
  // surface at (100, 50) with a 20-pixel shadow gives (120, 70), offsets truncated to int.
  gtk_native_get_surface_transform(GTK_NATIVE(window), &shadow_x, &shadow_y);
  return Position{origin->first + static_cast<int>(shadow_x), origin->second + static_cast<int>(shadow_y)};
}

}  // namespace

WindowFacts facts_of(GtkWindow* window, WebKitWebView* view) {
  auto* widget = GTK_WIDGET(window);
  WindowFacts f;
  const char* title = gtk_window_get_title(window);
  f.title = title ? title : "";
  f.inner_size = size_of(GTK_WIDGET(view));
  f.outer_size = size_of(widget);
  double dx = 0, dy = 0;
  // The view's top-left corner in the window's coordinates: a 30-pixel menu bar above it gives (0,
  // 30).
  gtk_widget_translate_coordinates(GTK_WIDGET(view), widget, 0, 0, &dx, &dy);
  f.webview_position = {static_cast<int>(dx), static_cast<int>(dy)};
  f.outer_position = outer_position(window);
  // Set only when the outer position is known: outer (120, 70) with the view at (0, 30) gives
  // (120, 100).
  if (f.outer_position)
    f.inner_position = Position{f.outer_position->x + f.webview_position.x, f.outer_position->y + f.webview_position.y};
  f.scale_factor = gtk_widget_get_scale_factor(widget);
  f.fullscreen = gtk_window_is_fullscreen(window);
  f.maximized = gtk_window_is_maximized(window);
  f.minimized = toplevel_state(window, GDK_TOPLEVEL_STATE_MINIMIZED);
  f.focused = gtk_window_is_active(window);
  f.decorated = gtk_window_get_decorated(window);
  f.resizable = gtk_window_get_resizable(window);
  f.closable = gtk_window_get_deletable(window);
  // GTK keeps no such flags: a window can always be maximised and minimised there.
  f.maximizable = f.minimizable = true;
  f.visible = gtk_widget_get_visible(widget);
  f.enabled = gtk_widget_get_sensitive(widget);
  // GTK 4 cannot keep a window above others; none is.
  f.always_on_top = false;
  // A window with no surface yet, or one GDK places on no monitor, leaves the monitor unset.
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (GdkMonitor* m = surface ? gdk_display_get_monitor_at_surface(gdk_display_get_default(), surface) : nullptr)
    f.monitor = monitor_of(m);
  return f;
}

std::vector<Monitor> all_monitors() {
  std::vector<Monitor> all;
  GListModel* list = gdk_display_get_monitors(gdk_display_get_default());
  for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
    // g_list_model_get_item returns a new reference; g_autoptr releases it after monitor_of has
    // copied what it needs, and the order is GDK's.
    g_autoptr(GdkMonitor) monitor = GDK_MONITOR(g_list_model_get_item(list, i));
    all.push_back(monitor_of(monitor));
  }
  return all;
}

// X names one; elsewhere the first GDK lists stands in.
std::optional<Monitor> primary_monitor() {
  // x11_primary_monitor is null off X or where X names none; the fallback gives nullopt only when
  // GDK lists no monitors.
  if (GdkMonitor* primary = x11_primary_monitor(gdk_display_get_default())) return monitor_of(primary);
  auto all = all_monitors();
  if (all.empty()) return std::nullopt;
  return all.front();
}

std::optional<Position> pointer_position() {
  auto at = x11_pointer();
  if (!at) return std::nullopt;
  return Position{at->first, at->second};
}

// "dark" when the desktop asks apps for a dark look, through either of GTK's settings.
Theme desktop_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean prefer_dark = FALSE;
  g_autofree char* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  std::string theme_name = name ? name : "";
  // Exact, case-sensitive suffixes: "Adwaita-dark" and "Adwaita:dark" count as dark,
  // "Adwaita-Dark" does not.
  bool dark = prefer_dark || theme_name.ends_with("-dark") || theme_name.ends_with(":dark");
  return dark ? Theme::Dark : Theme::Light;
}

void toggle_maximized(GtkWindow* window) {
  // A maximised window is always unmaximised; one that is not is maximised only if resizable,
  // otherwise nothing happens.
  if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
  else if (gtk_window_get_resizable(window)) gtk_window_maximize(window);
}

Status toggle_inspector(WebKitWebView* view) {
#ifdef TESSEL_DEVTOOLS
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  // An inspector whose own web view exists is taken as open and closed; otherwise it is shown.
  if (webkit_web_inspector_get_web_view(inspector)) webkit_web_inspector_close(inspector);
  else webkit_web_inspector_show(inspector);
  return {};
#else
  (void)view;
  return fail("the web inspector is off in this build (a development build has it: -DTESSEL_DEVTOOLS=ON)");
#endif
}

Result<Image> read_image(std::span<const std::uint8_t> bytes) {
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new();
  bool too_large = false;
  // size-prepared fires once the dimensions are read, before pixels are made, and the product is
  // taken in 64 bits; 5000 by 4000 is 20,000,000 pixels against 16 << 20 = 16,777,216, so it is
  // flagged and decoded at 1 by 1.
  g_signal_connect(loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader* l, int w, int h, gpointer flag) {
                     if (static_cast<std::int64_t>(w) * h <= MAX_IMAGE_PIXELS) return;
                     *static_cast<bool*>(flag) = true;
                     gdk_pixbuf_loader_set_size(l, 1, 1);  // nothing of that size is made
                   }),
                   &too_large);
  g_autoptr(GError) error = nullptr;
  const bool read = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error) &&
                    gdk_pixbuf_loader_close(loader, &error);
  // A failed write skips the close through &&, so the loader is closed here before g_autoptr
  // releases it, any second error ignored.
  if (!read) {
    std::string why = error ? error->message : "unknown error";
    gdk_pixbuf_loader_close(loader, nullptr);
    return fail("not an image this shell reads: " + why);
  }
  // The shrunken 1 by 1 decode succeeds, so only the flag reports the refusal.
  if (too_large) return fail("the image has more than 16 million pixels");
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (!pixbuf) return fail("not an image this shell reads");
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  Image image{{width, height}, {}};
  image.rgba.reserve(static_cast<std::size_t>(width) * height * 4);
  // Rows start every `stride` bytes, which may exceed width times channels, and are packed tightly
  // into RGBA with alpha 255 for three channels; with a stride of 12, pixel x=2 of row 1 starts at
  // byte 18.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      image.rgba.insert(image.rgba.end(), {p[0], p[1], p[2], alpha ? p[3] : guchar{255}});
    }
  return image;
}

}  // namespace tessel::gtk
