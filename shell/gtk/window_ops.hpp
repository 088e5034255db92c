#pragma once
// What GTK and the X server tell about windows, screens and the pointer, for the core's window
// and web-view operations; and the images GdkPixbuf reads.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "shell/core/backend.hpp"

namespace tessel::gtk {

WindowFacts facts_of(GtkWindow* window, WebKitWebView* view);
std::vector<Monitor> all_monitors();
// X names one; elsewhere the first GDK lists stands in.
std::optional<Monitor> primary_monitor();
// On the screen; none where the system does not tell.
std::optional<Position> pointer_position();
// Dark when the desktop asks apps for a dark look, through either of GTK's settings.
Theme desktop_theme();
void toggle_maximized(GtkWindow* window);
Status toggle_inspector(WebKitWebView* view);
// PNG, JPEG, GIF, ICO and whatever else GdkPixbuf reads, to at most 16 million pixels.
Result<Image> read_image(std::span<const std::uint8_t> bytes);

}  // namespace tessel::gtk
