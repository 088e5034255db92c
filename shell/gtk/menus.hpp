#pragma once
// Menus from GLib's menu model: a window's menu bar (a GtkPopoverMenuBar above its web view),
// its keys (a shortcut controller that sees them before the page does) and pop-up menus. Each
// entry is the action "<group>.item-<id>" of an action group on the window.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shell/core/backend.hpp"
#include "shell/gtk/window_entry.hpp"

namespace tessel::gtk {

// An entry chosen: its id, and for a Predefined one what it does, on `view` when it edits.
using MenuChosen = std::function<void(std::uint32_t id, const std::string& action, WebKitWebView* view)>;

// The window's menu bar; none removes it.
Status set_menu_bar(WindowEntry& e, const Window& window, const std::optional<MenuModel>& model, MenuChosen chosen);
// A menu at `at`, in the web view's coordinates.
Status show_popup_menu(WindowEntry& e, const Window& window, const MenuModel& model, Position at, MenuChosen chosen);
// Carries out the Predefined editing actions ("cut", "copy", "paste", "select-all") on `view`;
// false for any other.
bool edit(const std::string& action, WebKitWebView* view);

}  // namespace tessel::gtk
