// Closing a window of the app's own pages, and quitting, ask the page first as a browser does:
// the engine runs the page's beforeunload (its question shown by dialogs.cpp) and emits the
// view's "close" only once the page agrees. Login windows and their pop-ups close at once.
#include <algorithm>

#include "shell/gtk/backend.hpp"
#include "shell/gtk/dialogs.hpp"

namespace tessel::gtk {

void GtkBackend::watch_closing(Entry& e) {
  g_signal_connect(e.view, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(e.view, "script-dialog", G_CALLBACK(on_script_dialog), this);
  // A window going while the app waits on it to quit must not stop the quit.
  g_signal_connect(e.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* self = static_cast<GtkBackend*>(data);
                     if (!self->quitting_.empty() && !self->entry(self->quitting_.front())) self->ask_next_to_quit();
                   }),
                   this);

  // Taken before the page sees them, as browsers take them: a page cannot keep its window
  // open by swallowing the keys, only by its beforeunload.
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  auto* shortcuts = GTK_SHORTCUT_CONTROLLER(keys);
  gtk_shortcut_controller_add_shortcut(
      shortcuts, gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_w, GDK_CONTROL_MASK),
                                  gtk_callback_action_new(
                                      [](GtkWidget* window, GVariant*, gpointer) -> gboolean {
                                        gtk_window_close(GTK_WINDOW(window));
                                        return TRUE;
                                      },
                                      nullptr, nullptr)));
  gtk_shortcut_controller_add_shortcut(
      shortcuts, gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_q, GDK_CONTROL_MASK),
                                  gtk_callback_action_new(
                                      [](GtkWidget*, GVariant*, gpointer) -> gboolean {
                                        if (GtkBackend* backend = running()) backend->quit_asking();
                                        return TRUE;
                                      },
                                      nullptr, nullptr)));
  gtk_widget_add_controller(GTK_WIDGET(e.window), keys);
}

// True while the page is asked: the window stays until it agrees.
bool GtkBackend::ask_to_close(Entry& e) {
  if (!e.app_window()) return false;
  // Its question is open already; another would only follow it.
  if (GtkWindow* open = script_dialog_over(e.window)) {
    gtk_window_present(open);
    return true;
  }
  e.close_asked = true;
  // NB: may emit "close", and so destroy the window, before it returns.
  webkit_web_view_try_close(e.view);
  return true;
}

// Every app window's page is asked in turn; the app ends once all agree, and none closes
// before then, so one that says no leaves all as they were.
void GtkBackend::quit_asking() {
  if (!quitting_.empty()) {
    if (auto* e = entry(quitting_.front()))
      if (GtkWindow* open = script_dialog_over(e->window)) gtk_window_present(open);
    return;
  }
  std::vector<std::pair<std::uint64_t, Window>> asked;
  for (const auto& [label, e] : windows_)
    if (e.app_window()) asked.emplace_back(e.id, Window{label, e.id});
  std::ranges::sort(asked, {}, &std::pair<std::uint64_t, Window>::first);
  for (auto& [id, window] : asked) quitting_.push_back(std::move(window));
  ask_next_to_quit();
}

void GtkBackend::ask_next_to_quit() {
  while (!quitting_.empty()) {
    Entry* e = entry(quitting_.front());
    if (!e) {
      quitting_.erase(quitting_.begin());
      continue;
    }
    e->close_asked = true;
    webkit_web_view_try_close(e->view);
    return;
  }
  g_application_quit(G_APPLICATION(app_.get()));
}

// The page agreed to go; or it called window.close(), which for a window the user opened must
// do nothing (browsers let scripts close only the windows scripts opened).
void GtkBackend::on_view_close(WebKitWebView* view, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  Entry* e = self->entry_of(view);
  if (!e || !std::exchange(e->close_asked, false)) return;
  if (!self->quitting_.empty() && self->entry(self->quitting_.front()) == e) {
    self->quitting_.erase(self->quitting_.begin());
    return self->ask_next_to_quit();
  }
  gtk_window_destroy(e->window);
}

void GtkBackend::page_stays(const Window& window) {
  if (Entry* e = entry(window)) e->close_asked = false;
  quitting_.clear();
}

namespace {
// A dialog that comes this soon after the last one was answered continues a run of them.
constexpr gint64 DIALOG_RUN_GAP_US = 3'000'000;
// From this dialog of a run on, the user may stop the page's dialogs, as browsers offer.
constexpr unsigned OFFER_STOP_AT = 3;
}  // namespace

gboolean GtkBackend::on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  Entry* e = self->entry_of(view);
  const std::string* label = e ? self->label_of(*e) : nullptr;
  if (!label) return FALSE;
  if (e->dialogs_stopped) {
    answer_unshown(dialog);
    return TRUE;
  }
  const gint64 now = g_get_monotonic_time();
  e->dialog_run = now - e->last_dialog_answered < DIALOG_RUN_GAP_US ? e->dialog_run + 1 : 1;
  DialogAsk ask{.title = self->product_name_, .offer_stop = e->dialog_run >= OFFER_STOP_AT};
  // Another site's question must not pass for the app's, whether it is the page's or a frame's.
  const char* shown = webkit_web_view_get_uri(view);
  const std::string asker = self->asker(*e, "dialog").value_or(shown ? shown : "");
  auto url = Url::parse(asker);
  if (!url || !url->same_origin(self->frontend_url_)) {
    ask.from = url && !url->host.empty() ? url->host : "A page of no address";
    ask.title = ask.from + " \u2014 " + self->product_name_;
  }
  const bool leave_question = webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
  ask.answered = [window = Window{*label, e->id}, leave_question](bool agreed, bool stop) {
    GtkBackend* backend = running();
    Entry* e = backend ? backend->entry(window) : nullptr;
    if (!e) return;
    e->last_dialog_answered = g_get_monotonic_time();
    e->dialogs_stopped = stop;
    if (leave_question && !agreed) backend->page_stays(window);
  };
  show_script_dialog(e->window, dialog, std::move(ask));
  return TRUE;
}

}  // namespace tessel::gtk
