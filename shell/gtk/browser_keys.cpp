// A browser's keys in the app's own windows, and their find bar. The page sees every key first:
// WebKit hands a key on to the widgets around the view only once the page has left it alone
// (no preventDefault), so the window's controller in the bubble phase hears just those. The
// menus' keys (menus.cpp) act before the page and are not touched here.
#include "shell/gtk/browser_keys.hpp"

#include <filesystem>
#include <string>
#include <tuple>

#include "shell/host/browser_keys.hpp"

namespace tessel::gtk {
namespace {

constexpr const char* BROWSER_KEY = "tessel-browser";
constexpr auto FIND_OPTIONS =
    static_cast<WebKitFindOptions>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND);
using host::BrowserAction;
using host::MAX_MATCHES;

// What one window's keys act on; the window holds it.
struct Browser {
  GtkWindow* window;
  WebKitWebView* view;
  GtkSearchBar* bar;
  GtkEditable* entry;
  GtkLabel* matches;
  bool printing = false;        // its print dialog is up
  guint32 key_time = 0;         // of the key the page was given last
  guint32 page_printed_at = 0;  // key_time when the page last called print()
  std::function<bool()> reload_instead;
};

WebKitFindController* finder(const Browser& b) { return webkit_web_view_get_find_controller(b.view); }

void zoom(const Browser& b, int step) {
  webkit_web_view_set_zoom_level(b.view, host::next_zoom(webkit_web_view_get_zoom_level(b.view), step));
}

void find(const Browser& b, int direction) {
  const char* text = gtk_editable_get_text(b.entry);
  if (!*text) return webkit_find_controller_search_finish(finder(b));
  // Enter may come before the entry's delayed search-changed has started this search.
  const char* searching = webkit_find_controller_get_search_text(finder(b));
  if (direction == 0 || !searching || g_strcmp0(searching, text) != 0)
    webkit_find_controller_search(finder(b), text, FIND_OPTIONS, MAX_MATCHES);
  else if (direction > 0) webkit_find_controller_search_next(finder(b));
  else webkit_find_controller_search_previous(finder(b));
}

void show_find_bar(const Browser& b) {
  gtk_search_bar_set_search_mode(b.bar, TRUE);
  gtk_widget_grab_focus(GTK_WIDGET(b.entry));
  gtk_editable_select_region(b.entry, 0, -1);
}

void find_again(const Browser& b, int direction) {
  if (!gtk_search_bar_get_search_mode(b.bar) || !*gtk_editable_get_text(b.entry)) return show_find_bar(b);
  find(b, direction);
}

void print(Browser& b, WebKitPrintOperation* operation);

void act(Browser& b, BrowserAction what) {
  using enum BrowserAction;
  switch (what) {
    case Reload:
      if (!b.reload_instead()) webkit_web_view_reload(b.view);
      return;
    case ReloadFresh:
      if (!b.reload_instead()) webkit_web_view_reload_bypass_cache(b.view);
      return;
    case Back: return webkit_web_view_go_back(b.view);
    case Forward: return webkit_web_view_go_forward(b.view);
    case ZoomIn: return zoom(b, 1);
    case ZoomOut: return zoom(b, -1);
    case ZoomReset: return zoom(b, 0);
    case Find: return show_find_bar(b);
    case FindNext: return find_again(b, 1);
    case FindPrevious: return find_again(b, -1);
    case Print:
      // After the key's event: the dialog runs a loop of its own.
      g_idle_add_full(
          G_PRIORITY_DEFAULT_IDLE,
          [](gpointer window) {
            if (auto* b = static_cast<Browser*>(g_object_get_data(G_OBJECT(window), BROWSER_KEY))) {
              g_autoptr(WebKitPrintOperation) operation = webkit_print_operation_new(b->view);
              print(*b, operation);
            }
            return G_SOURCE_REMOVE;
          },
          g_object_ref(b.window), g_object_unref);
      return;
    case CloseWindow: return gtk_window_close(b.window);
    case Quit: return;  // taken before the page (closing.cpp)
  }
}

gboolean on_key(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state, gpointer data) {
  auto& b = *static_cast<Browser*>(data);
  auto action = host::key_action(key_name(keyval), key_modifiers(state), host::WindowKind::App, false);
  if (!action) return GDK_EVENT_PROPAGATE;
  // A page that printed on this Ctrl+P without keeping it has had its dialog already.
  if (action != BrowserAction::Print ||
      b.page_printed_at != gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(controller)))
    act(b, *action);
  return GDK_EVENT_STOP;
}

// Every key, before the page sees it. WebKit hands no arrow key on, whether the page used it or
// not (lest GTK move the focus with it), so Alt+Left and Alt+Right are taken here, before the
// page, as the menus' keys are.
gboolean on_key_first(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state, gpointer data) {
  auto& b = *static_cast<Browser*>(data);
  b.key_time = gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(controller));
  auto action = host::key_action(key_name(keyval), key_modifiers(state), host::WindowKind::App, true);
  if (!action || action == BrowserAction::Quit) return GDK_EVENT_PROPAGATE;
  act(b, *action);
  return GDK_EVENT_STOP;
}

// The mouse's back and forward buttons (X's 8 and 9). Pages get no say in these, as in most
// browsers: the view would take the press for itself.
void on_button(GtkGestureClick* gesture, int, double, double, gpointer data) {
  auto& b = *static_cast<Browser*>(data);
  auto action = host::button_action(gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture)));
  if (!action) return;
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  act(b, *action);
}

// Before the page: WebKit hands a wheel on only when nothing scrolled, and a browser zooms
// whether the page could scroll or not.
gboolean on_scroll(GtkEventControllerScroll* controller, double, double dy, gpointer data) {
  const auto& b = *static_cast<Browser*>(data);
  const auto state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller));
  if ((key_modifiers(state) & ~host::SUPER) != host::CTRL || dy == 0) return GDK_EVENT_PROPAGATE;
  zoom(b, dy < 0 ? 1 : -1);
  return GDK_EVENT_STOP;
}

void connect_find(Browser& b, GtkWidget* entry, GtkWidget* previous, GtkWidget* next);

GtkWidget* find_bar(Browser& b) {
  GtkWidget* entry = gtk_search_entry_new();
  g_object_set(entry, "placeholder-text", "Find in page", nullptr);
  gtk_widget_set_size_request(entry, 260, -1);
  GtkWidget* previous = gtk_button_new_from_icon_name("go-up-symbolic");
  gtk_widget_set_tooltip_text(previous, "Previous match (Shift+Enter)");
  GtkWidget* next = gtk_button_new_from_icon_name("go-down-symbolic");
  gtk_widget_set_tooltip_text(next, "Next match (Enter)");
  GtkWidget* matches = gtk_label_new("");
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  for (GtkWidget* w : {entry, previous, next, matches}) gtk_box_append(GTK_BOX(row), w);
  GtkWidget* bar = gtk_search_bar_new();
  gtk_search_bar_set_child(GTK_SEARCH_BAR(bar), row);
  gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(bar), TRUE);
  // Escape in the entry closes the bar.
  gtk_search_bar_connect_entry(GTK_SEARCH_BAR(bar), GTK_EDITABLE(entry));
  b.bar = GTK_SEARCH_BAR(bar);
  b.entry = GTK_EDITABLE(entry);
  b.matches = GTK_LABEL(matches);
  connect_find(b, entry, previous, next);
  return bar;
}

// The bar's entry and buttons search; its closing and the engine's counts show.
void connect_find(Browser& b, GtkWidget* entry, GtkWidget* previous, GtkWidget* next) {
  using Found = void (*)(GtkWidget*, gpointer);
  constexpr Found SEARCH = [](GtkWidget*, gpointer b) { find(*static_cast<Browser*>(b), 0); };
  constexpr Found NEXT = [](GtkWidget*, gpointer b) { find(*static_cast<Browser*>(b), 1); };
  constexpr Found PREVIOUS = [](GtkWidget*, gpointer b) { find(*static_cast<Browser*>(b), -1); };
  const std::tuple<GtkWidget*, const char*, Found> searches[] =
      {{entry, "search-changed", SEARCH},   {entry, "activate", NEXT}, {entry, "next-match", NEXT},
       {entry, "previous-match", PREVIOUS}, {next, "clicked", NEXT},   {previous, "clicked", PREVIOUS}};
  for (const auto& [widget, signal, found] : searches) g_signal_connect(widget, signal, G_CALLBACK(found), &b);
  // Shift+Enter: the entry itself knows only Enter.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed",
                   G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
                     if ((keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter) || !(state & GDK_SHIFT_MASK))
                       return gboolean(GDK_EVENT_PROPAGATE);
                     find(*static_cast<Browser*>(data), -1);
                     return gboolean(GDK_EVENT_STOP);
                   }),
                   &b);
  gtk_widget_add_controller(entry, keys);

  // Closed: the highlight goes, and the keys go back to the page.
  g_signal_connect(b.bar, "notify::search-mode-enabled", G_CALLBACK(+[](GtkSearchBar* bar, GParamSpec*, gpointer data) {
                     const auto& b = *static_cast<Browser*>(data);
                     if (gtk_search_bar_get_search_mode(bar)) return;
                     webkit_find_controller_search_finish(finder(b));
                     gtk_label_set_text(b.matches, "");
                     gtk_widget_grab_focus(GTK_WIDGET(b.view));
                   }),
                   &b);
  // The find controller lives as long as the view; these go with the label.
  g_signal_connect_object(finder(b), "found-text", G_CALLBACK(+[](WebKitFindController*, guint count, gpointer label) {
                            gtk_label_set_text(GTK_LABEL(label), host::matches_text(count).c_str());
                          }),
                          b.matches, GConnectFlags{});
  g_signal_connect_object(finder(b), "failed-to-find-text", G_CALLBACK(+[](WebKitFindController*, gpointer label) {
                            gtk_label_set_text(GTK_LABEL(label), "No matches");
                          }),
                          b.matches, GConnectFlags{});
}

// window.print() and Ctrl+P: a PDF goes to the Documents folder by default, not to wherever
// the app was started from, which is GTK's default.
void print_defaults(WebKitWebView* view, WebKitPrintOperation* operation) {
  GtkPrintSettings* given = webkit_print_operation_get_print_settings(operation);
  g_autoptr(GtkPrintSettings) settings = given ? gtk_print_settings_copy(given) : gtk_print_settings_new();
  const std::filesystem::path folder = host::print_folder();
  const char* title = webkit_web_view_get_title(view);
  const std::string name = host::print_file_name(title ? title : "");
  g_autofree char* folder_uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  g_autofree char* file_uri = g_filename_to_uri((folder / (name + ".pdf")).c_str(), nullptr, nullptr);
  if (!folder_uri || !file_uri) return;
  // The file printer reads the folder and name when it offers itself, the URI when it prints.
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_DIR, folder_uri);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_BASENAME, name.c_str());
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, file_uri);
  webkit_print_operation_set_print_settings(operation, settings);
}

// One dialog at a time per window: a page that calls print() on its own Ctrl+P would stack a
// second one. The dialog's loop runs until it closes, and the window may be closed meanwhile.
void print(Browser& b, WebKitPrintOperation* operation) {
  if (b.printing) return;
  print_defaults(b.view, operation);
  g_autoptr(GtkWindow) window = GTK_WINDOW(g_object_ref(b.window));  // and with it `b`
  b.printing = true;
  webkit_print_operation_run_dialog(operation, window);
  b.printing = false;
}

}  // namespace

std::string_view key_name(guint keyval) {
  const char* name = gdk_keyval_name(gdk_keyval_to_lower(keyval));
  return name ? name : "";
}

unsigned key_modifiers(GdkModifierType state) {
  unsigned held = 0;
  for (auto [mask, modifier] : {std::pair{GDK_CONTROL_MASK, host::CTRL}, std::pair{GDK_SHIFT_MASK, host::SHIFT},
                                std::pair{GDK_ALT_MASK, host::ALT}, std::pair{GDK_SUPER_MASK, host::SUPER}})
    if (state & mask) held |= modifier;
  return held;
}

void add_browser_keys(GtkWindow* window, GtkBox* box, WebKitWebView* view, std::function<bool()> reload_instead) {
  auto* b = new Browser{window, view, nullptr, nullptr, nullptr};
  b->reload_instead = std::move(reload_instead);
  g_object_set_data_full(G_OBJECT(window), BROWSER_KEY, b, [](gpointer b) { delete static_cast<Browser*>(b); });
  gtk_box_append(box, find_bar(*b));

  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_BUBBLE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key), b);
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
  GtkEventController* first = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(first, GTK_PHASE_CAPTURE);
  g_signal_connect(first, "key-pressed", G_CALLBACK(on_key_first), b);
  gtk_widget_add_controller(GTK_WIDGET(window), first);

  GtkGesture* buttons = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(buttons), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(buttons), GTK_PHASE_CAPTURE);
  g_signal_connect(buttons, "pressed", G_CALLBACK(on_button), b);
  gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(buttons));

  GtkEventController* wheel = gtk_event_controller_scroll_new(static_cast<GtkEventControllerScrollFlags>(
      GTK_EVENT_CONTROLLER_SCROLL_VERTICAL | GTK_EVENT_CONTROLLER_SCROLL_DISCRETE));
  gtk_event_controller_set_propagation_phase(wheel, GTK_PHASE_CAPTURE);
  g_signal_connect(wheel, "scroll", G_CALLBACK(on_scroll), b);
  gtk_widget_add_controller(GTK_WIDGET(window), wheel);

  // window.print(): the same dialog as Ctrl+P's, in place of the engine's.
  g_signal_connect_object(view, "print",
                          G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation* operation, gpointer window) {
                            if (auto* b = static_cast<Browser*>(g_object_get_data(G_OBJECT(window), BROWSER_KEY))) {
                              b->page_printed_at = b->key_time;
                              print(*b, operation);
                            }
                            return gboolean(TRUE);
                          }),
                          window, GConnectFlags{});
}

}  // namespace tessel::gtk
