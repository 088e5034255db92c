/*
 * Keeps the loop thread's windows in a map keyed by label. Windows can be looked up by label and
 * id, by web view or by GTK window, and the app windows can be counted; every lookup except find
 * walks the whole map.
 */
#include "shell/gtk/window_entry.hpp"

#include <algorithm>

namespace tessel::gtk {

// add can give a label to a new window, so the id check makes a Window held for the old one find
// nothing.
WindowEntry* WindowList::find(const Window& window) {
  auto it = all.find(window.label);
  return it == all.end() || it->second.id != window.id ? nullptr : &it->second;
}

WindowEntry* WindowList::of(WebKitWebView* view) {
  for (auto& [label, e] : all)
    if (e.view == view) return &e;
  return nullptr;
}

WindowEntry* WindowList::of(GtkWidget* window) {
  for (auto& [label, e] : all)
    if (GTK_WIDGET(e.window) == window) return &e;
  return nullptr;
}

const std::string* WindowList::label_of(const WindowEntry& e) const {
  for (const auto& [label, other] : all)
    if (other.id == e.id) return &label;
  return nullptr;
}

std::size_t WindowList::app_windows() const {
  return std::ranges::count_if(all, [](const auto& w) { return w.second.page.app_window(); });
}

}  // namespace tessel::gtk
