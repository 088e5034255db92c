#pragma once
// A browser's keys for the app's own windows: reload, back and forward, zoom, find and print.
#include <functional>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace tessel::gtk {

// Gives `window` the keys, the mouse's back and forward buttons, Ctrl+wheel zoom and a find bar
// at the end of `box`, all acting on `view`; its prints default to the Documents folder. The
// window holds what they need. A reload asks `reload_instead` first: true when it loaded the
// page itself (one whose web process ended).
void add_browser_keys(GtkWindow* window, GtkBox* box, WebKitWebView* view, std::function<bool()> reload_instead);

// A key as the host's key table names it, and the modifiers of `state` it knows.
std::string_view key_name(guint keyval);
unsigned key_modifiers(GdkModifierType state);

}  // namespace tessel::gtk
