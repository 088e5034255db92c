#pragma once
// What happens when the display goes away, kept apart from the rest of the backend because
// Xlib's header defines macros (Status, Bool, None) that clash with ordinary names.
#include <gdk/gdk.h>

namespace tessel::gtk {

// Calls `on_lost` when a connection to the X server breaks, instead of Xlib's exit(1), on the
// thread that noticed; `on_lost` must not return. Under another display server nothing changes.
void on_display_lost(GdkDisplay* display, void (*on_lost)());

}  // namespace tessel::gtk
