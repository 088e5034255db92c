#include "shell/gtk/display_lost.hpp"

#include <gdk/x11/gdkx.h>

#include <cstdio>

namespace tessel::gtk {
namespace {

void (*lost)() = nullptr;

}  // namespace

void on_display_lost(GdkDisplay* display, void (*on_lost)()) {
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
