#include "shell/gtk/popups.hpp"

#include <algorithm>
#include <string>

namespace tessel::gtk {
namespace {
constexpr const char* OWNER_KEY = "tessel-owner";
}  // namespace

Popups::~Popups() {
  for (WebKitWebView* popup : std::exchange(unshown_, {})) forget_unshown(popup);
}

void Popups::watch(WebKitWebView* view) { g_signal_connect(view, "create", G_CALLBACK(on_create), this); }

// From a sign-in site's page (or a pop-up of one): a pop-up window in the same web process,
// so that window.opener and postMessage work both ways, as sign-in partners need. Its window
// is made once the engine knows the size the page asked for.
GtkWidget* Popups::on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  auto* self = static_cast<Popups*>(data);
  auto* e = self->windows_.of(view);
  if (!e) return nullptr;
  if (e->page.app_window()) {
    self->loads_.open_from_app_page(*e, action);
    return nullptr;
  }
  const std::string* owner = e->owner.empty() ? self->windows_.label_of(*e) : &e->owner;
  if (!owner || !host::may_open_popup(self->popups_of(*owner))) return nullptr;
  auto* popup = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", view, "user-content-manager",
                                             self->content_, "settings", self->settings_, nullptr));
  g_object_set_data_full(G_OBJECT(popup), OWNER_KEY, g_strdup(owner->c_str()), g_free);
  g_signal_connect(popup, "ready-to-show", G_CALLBACK(on_ready_to_show), self);
  // The engine may drop it before it is ready (its opener closed), or the app may end first.
  g_object_weak_ref(G_OBJECT(popup), on_unshown_gone, self);
  self->unshown_.push_back(popup);
  return GTK_WIDGET(popup);
}

std::size_t Popups::popups_of(const std::string& owner) const {
  std::size_t open = 0;
  for (const auto& [label, e] : windows_.all) open += e.owner == owner;
  for (WebKitWebView* popup : unshown_)
    open += owner == static_cast<const char*>(g_object_get_data(G_OBJECT(popup), OWNER_KEY));
  return open;
}

void Popups::on_unshown_gone(gpointer self, GObject* popup) {
  std::erase(static_cast<Popups*>(self)->unshown_, reinterpret_cast<WebKitWebView*>(popup));
}

// Its handlers and its weak reference point here.
void Popups::forget_unshown(WebKitWebView* popup) {
  g_signal_handlers_disconnect_by_data(popup, this);
  g_object_weak_unref(G_OBJECT(popup), on_unshown_gone, this);
}

void Popups::on_ready_to_show(WebKitWebView* popup, gpointer data) {
  auto* self = static_cast<Popups*>(data);
  std::erase(self->unshown_, popup);
  self->forget_unshown(popup);
  const std::string owner = static_cast<const char*>(g_object_get_data(G_OBJECT(popup), OWNER_KEY));
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(popup), &geometry);
  const char* title = webkit_web_view_get_title(popup);
  Result<Window> window = fail("");
  while (!window) {
    window = self->hooks_.add_window(host::popup_label(++self->next_));
    if (!window && window.error() == glib::LOOP_ENDED) return;
  }
  WindowEntry& e =
      self->add_window_(*window, popup, title ? title : "", host::popup_size(geometry.width, geometry.height));
  e.owner = owner;
  g_signal_connect(popup, "notify::title", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer window) {
                     const char* title = webkit_web_view_get_title(view);
                     gtk_window_set_title(GTK_WINDOW(window), title ? title : "");
                   }),
                   e.window);
  // window.close() from its page.
  g_signal_connect(popup, "close",
                   G_CALLBACK(+[](WebKitWebView*, gpointer window) { gtk_window_destroy(GTK_WINDOW(window)); }),
                   e.window);
  // Its sign-in window closed while the engine was preparing it.
  if (!self->windows_.all.contains(owner)) return gtk_window_destroy(e.window);
  gtk_window_present(e.window);
}

}  // namespace tessel::gtk
