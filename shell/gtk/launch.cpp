/*
 * Gets the default display's launch context, so the desktop's program starts on this display, then
 * releases it.
 */
#include "shell/gtk/launch.hpp"

#include <gtk/gtk.h>

#include "shell/glib/programs.hpp"

namespace tessel::gtk {

void open_outside(const char* uri) {
  g_autoptr(GAppLaunchContext)
      context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(gdk_display_get_default()));
  glib::open_with_desktop(context, uri);
}

}  // namespace tessel::gtk
