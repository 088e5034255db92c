#pragma once
// What only the X server tells or does, kept apart from the rest of the backend because Xlib's
// header defines macros (Status, Bool, None) that clash with ordinary names. Under another
// display server these do nothing and know nothing.
#include <gdk/gdk.h>

#include <optional>
#include <utility>

namespace tessel::gtk {

// Calls `on_lost` when a connection to the X server breaks, instead of Xlib's exit(1), on the
// thread that noticed; `on_lost` must not return.
void on_display_lost(GdkDisplay* display, void (*on_lost)());

// Where a surface's top-left corner is on the screen.
std::optional<std::pair<int, int>> x11_surface_origin(GdkSurface* surface);

// Where the pointer is on the screen.
std::optional<std::pair<int, int>> x11_pointer();

// The monitor X calls primary, if it calls one so.
GdkMonitor* x11_primary_monitor(GdkDisplay* display);

}  // namespace tessel::gtk
