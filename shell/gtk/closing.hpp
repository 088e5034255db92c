#pragma once
// Closing a window of the app's own pages, and quitting, ask the page first as a browser does:
// the engine runs the page's beforeunload (its question shown by dialogs.cpp) and emits the
// view's "close" only once the page agrees. Sign-in windows and their pop-ups close at once.
#include <string>

#include "shell/gtk/window_entry.hpp"
#include "shell/host/front_end.hpp"
#include "shell/host/quit.hpp"

namespace tessel::gtk {

class Closing {
 public:
  Closing(WindowList& windows, host::FrontEnd front_end, std::string product_name, host::Desktop& desktop)
      : windows_(windows), front_end_(std::move(front_end)), product_name_(std::move(product_name)), round_(desktop) {}

  // Its page's close and dialogs, and the keys that close the window and quit.
  void watch(WindowEntry& e);
  // The window's close button: true while its page is asked, and the window stays until it agrees.
  bool ask_to_close(WindowEntry& e);
  // Every app window's page is asked in turn, then the app ends.
  void quit();
  // Asks the page of `window` whether it may go; false when there is no such window.
  bool ask_page_to_leave(const Window& window);

 private:
  static void on_view_close(WebKitWebView* view, gpointer self);
  static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
  static gboolean on_key(GtkEventControllerKey* keys, guint keyval, guint, GdkModifierType state, gpointer self);
  WindowList& windows_;
  host::FrontEnd front_end_;
  std::string product_name_;
  host::QuitRound round_;
  Lifeline<Closing> life_{this};
};

}  // namespace tessel::gtk
