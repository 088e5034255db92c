/*
 * Answers a surface's screen position, the pointer's position and the primary monitor straight
 * from Xlib, and replaces Xlib's fatal I/O error handler. Each function checks for an X11 display
 * first and otherwise gives nullopt or null, or does nothing.
 */
#include "shell/gtk/x11.hpp"

#include <gdk/x11/gdkx.h>

#include <cstdio>

namespace tessel::gtk {
namespace {

// The handler is a captureless lambda passed as a plain function pointer, so it reaches the
// callback only through this global.
void (*lost)() = nullptr;

}  // namespace

void on_display_lost(GdkDisplay* display, void (*on_lost)()) {
  // Under another display server neither the handler nor `lost` is set.
  if (!GDK_IS_X11_DISPLAY(display)) return;
  lost = on_lost;
  // Process-wide: besides GDK's own, the web engine and the GL stack open connections of their
  // own, and any of them may be the first to notice.
  XSetIOErrorHandler([](Display* dpy) -> int {
    std::fprintf(stderr, "lost the connection to the X server %s\n", DisplayString(dpy));
    lost();
    return 0;
  });
}

}  // namespace tessel::gtk

namespace tessel::gtk {

std::optional<std::pair<int, int>> x11_surface_origin(GdkSurface* surface) {
  GdkDisplay* display = surface ? gdk_surface_get_display(surface) : nullptr;
  if (!display || !GDK_IS_X11_DISPLAY(display) || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
  Display* x = gdk_x11_display_get_xdisplay(display);
  int root_x = 0, root_y = 0;
  Window child = 0;
  // Translating the surface window's (0, 0) to the root window gives its screen position; a zero
  // return yields nullopt.
  if (!XTranslateCoordinates(x, gdk_x11_surface_get_xid(surface), DefaultRootWindow(x), 0, 0, &root_x, &root_y, &child))
    return std::nullopt;
  return std::pair{root_x, root_y};
}

std::optional<std::pair<int, int>> x11_pointer() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  Display* x = gdk_x11_display_get_xdisplay(display);
  Window root = 0, child = 0;
  int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
  unsigned mask = 0;
  // Only the root coordinates are used; the child, window-relative and button-mask outputs are
  // discarded.
  if (!XQueryPointer(x, DefaultRootWindow(x), &root, &child, &root_x, &root_y, &win_x, &win_y, &mask))
    return std::nullopt;
  return std::pair{root_x, root_y};
}

GdkMonitor* x11_primary_monitor(GdkDisplay* display) {
  return display && GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_primary_monitor(display) : nullptr;
}

}  // namespace tessel::gtk
