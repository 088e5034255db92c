#include "shell/gtk/closing.hpp"

#include <vector>

#include "shell/gtk/browser_keys.hpp"
#include "shell/gtk/dialogs.hpp"
#include "shell/host/browser_keys.hpp"
#include "shell/host/dialogs.hpp"

namespace tessel::gtk {

void Closing::watch(WindowEntry& e) {
  g_signal_connect(e.view, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(e.view, "script-dialog", G_CALLBACK(on_script_dialog), this);
  // A window going while the app waits on it to quit must not stop the quit.
  g_signal_connect(e.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* self = static_cast<Closing*>(data);
                     if (const Window* asked = self->round_.asked(); asked && !self->windows_.find(*asked))
                       self->round_.gone(Window(*asked));
                   }),
                   this);
  // The keys the key table takes before the page: quitting, and closing a sign-in window, which
  // a site must not keep open by swallowing the key, only by its leave question.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key), this);
  gtk_widget_add_controller(GTK_WIDGET(e.window), keys);
}

gboolean Closing::on_key(GtkEventControllerKey* keys, guint keyval, guint, GdkModifierType state, gpointer data) {
  auto* self = static_cast<Closing*>(data);
  WindowEntry* e = self->windows_.of(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(keys)));
  auto action = e ? host::key_action(key_name(keyval), key_modifiers(state), e->page.kind, true) : std::nullopt;
  if (action == host::BrowserAction::CloseWindow) {
    gtk_window_close(e->window);
    return GDK_EVENT_STOP;
  }
  if (action == host::BrowserAction::Quit) {
    self->quit();
    return GDK_EVENT_STOP;
  }
  return GDK_EVENT_PROPAGATE;
}

bool Closing::ask_to_close(WindowEntry& e) {
  if (!host::asks_before_closing(e.page)) return false;
  // Its question is open already; another would only follow it.
  if (GtkWindow* open = script_dialog_over(e.window)) {
    gtk_window_present(open);
    return true;
  }
  e.page.close_asked = true;
  // NB: may emit "close", and so destroy the window, before it returns.
  webkit_web_view_try_close(e.view);
  return true;
}

void Closing::quit() {
  if (const Window* asked = round_.asked()) {
    if (WindowEntry* e = windows_.find(*asked))
      if (GtkWindow* open = script_dialog_over(e->window)) gtk_window_present(open);
    return;
  }
  std::vector<Window> app_windows;
  for (const auto& [label, e] : windows_.all)
    if (e.page.app_window()) app_windows.push_back({label, e.id});
  round_.start(std::move(app_windows));
}

bool Closing::ask_page_to_leave(const Window& window) {
  WindowEntry* e = windows_.find(window);
  if (!e) return false;
  e->page.close_asked = true;
  webkit_web_view_try_close(e->view);
  return true;
}

// The page agreed to go; or it called window.close(), which for a window the user opened must
// do nothing (browsers let scripts close only the windows scripts opened).
void Closing::on_view_close(WebKitWebView* view, gpointer data) {
  auto* self = static_cast<Closing*>(data);
  WindowEntry* e = self->windows_.of(view);
  if (!e || !std::exchange(e->page.close_asked, false)) return;
  if (self->round_.agreed(self->windows_.window_of(*e))) return;
  gtk_window_destroy(e->window);
}

gboolean Closing::on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  auto* self = static_cast<Closing*>(data);
  WindowEntry* e = self->windows_.of(view);
  const std::string* label = e ? self->windows_.label_of(*e) : nullptr;
  if (!label) return FALSE;
  if (e->page.dialogs_stopped) {
    answer_unshown(dialog);
    return TRUE;
  }
  const char* shown = webkit_web_view_get_uri(view);
  DialogAsk ask{
      host::look_of_dialog(e->page, self->front_end_, self->product_name_, shown ? shown : "", host::Clock::now())};
  const bool leave_question =
      webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
  ask.answered = [life = self->life_.weak(), window = Window{*label, e->id}, leave_question](bool agreed, bool stop) {
    Closing* self = Lifeline<Closing>::get(life);
    WindowEntry* e = self ? self->windows_.find(window) : nullptr;
    if (!e) return;
    host::dialog_answered(e->page, stop, host::Clock::now());
    if (!leave_question || agreed) return;
    e->page.close_asked = false;
    self->round_.stays();
  };
  show_script_dialog(e->window, dialog, std::move(ask));
  return TRUE;
}

}  // namespace tessel::gtk
