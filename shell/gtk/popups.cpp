// New windows that pages ask for (window.open, target=_blank). The engine asks only after a
// click: its rule that a page cannot open windows on its own stays.
#include <cstdio>
#include <string>

#include "shell/gtk/backend.hpp"

namespace tessel::gtk {

namespace {

constexpr const char* OWNER_KEY = "tessel-owner";
// When the page names no size; about what sign-in partners ask for.
constexpr Size POPUP_SIZE{500, 640};
// Pop-ups of one login window open at once: a sign-in needs one or two; a page that opens them
// in a loop would otherwise fill the screen and the memory.
constexpr std::size_t MAX_POPUPS = 4;

}  // namespace

// From a sign-in site's page (or a pop-up of one): a pop-up window in the same web process,
// so that window.opener and postMessage work both ways, as sign-in partners need. Its window
// is made once the engine knows the size the page asked for.
GtkWidget* GtkBackend::on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  auto* e = self->entry_of(view);
  if (!e) return nullptr;
  // From the app's own pages: see navigation.cpp.
  if (e->app_pages) {
    self->open_from_app_page(*e, action);
    return nullptr;
  }
  const std::string* owner = e->owner.empty() ? self->label_of(*e) : &e->owner;
  if (!owner || self->popups_of(*owner) >= MAX_POPUPS) return nullptr;
  auto* popup = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", view, "user-content-manager",
                                             self->popup_content_.get(), "settings", self->settings_.get(), nullptr));
  g_object_set_data_full(G_OBJECT(popup), OWNER_KEY, g_strdup(owner->c_str()), g_free);
  g_signal_connect(popup, "ready-to-show", G_CALLBACK(on_ready_to_show), self);
  // The engine may drop it before it is ready (its opener closed), or the app may end first.
  g_object_weak_ref(G_OBJECT(popup), on_unshown_popup_gone, self);
  self->unshown_popups_.push_back(popup);
  return GTK_WIDGET(popup);
}

std::size_t GtkBackend::popups_of(const std::string& owner) const {
  std::size_t open = 0;
  for (const auto& [label, e] : windows_) open += e.owner == owner;
  for (WebKitWebView* popup : unshown_popups_) open += owner == static_cast<const char*>(g_object_get_data(G_OBJECT(popup), OWNER_KEY));
  return open;
}

void GtkBackend::on_unshown_popup_gone(gpointer data, GObject* popup) {
  auto& unshown = static_cast<GtkBackend*>(data)->unshown_popups_;
  std::erase(unshown, reinterpret_cast<WebKitWebView*>(popup));
}

// Its handlers and its weak reference point at this backend.
void GtkBackend::forget_unshown_popup(WebKitWebView* popup) {
  g_signal_handlers_disconnect_by_data(popup, this);
  g_object_weak_unref(G_OBJECT(popup), on_unshown_popup_gone, this);
}

void GtkBackend::on_ready_to_show(WebKitWebView* popup, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  std::erase(self->unshown_popups_, popup);
  self->forget_unshown_popup(popup);
  const std::string owner = static_cast<const char*>(g_object_get_data(G_OBJECT(popup), OWNER_KEY));
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(popup), &geometry);
  const Size size{geometry.width > 0 ? geometry.width : POPUP_SIZE.width,
                  geometry.height > 0 ? geometry.height : POPUP_SIZE.height};
  const char* title = webkit_web_view_get_title(popup);
  // "popup-" can never be a login window's "login-<site>", nor any window the access rules grant.
  Result<Window> window = fail("");
  while (!window) {
    window = self->hooks_.add_window("popup-" + std::to_string(++self->next_popup_));
    if (!window && window.error() == LOOP_ENDED) return;
  }
  Entry& e = self->add_window(*window, popup, title ? title : "", size);
  e.owner = owner;
  g_signal_connect(popup, "notify::title", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer window) {
                     const char* title = webkit_web_view_get_title(view);
                     gtk_window_set_title(GTK_WINDOW(window), title ? title : "");
                   }),
                   e.window);
  // window.close() from its page.
  g_signal_connect(popup, "close", G_CALLBACK(+[](WebKitWebView*, gpointer window) {
                     gtk_window_destroy(GTK_WINDOW(window));
                   }),
                   e.window);
  // Its login window closed while the engine was preparing it.
  if (!self->windows_.contains(owner)) return gtk_window_destroy(e.window);
  gtk_window_present(e.window);
}

}  // namespace tessel::gtk
