#pragma once
// Files dropped on an app window from another program. The engine turns such a drop into a list
// of addresses and gives the page no files, so the view takes file drops itself and hands them to
// the page as the host's rules say (shell/host/drops.hpp).
#include <webkit/webkit.h>

#include "shell/host/drops.hpp"

namespace tessel::gtk {

class FileDrops {
 public:
  explicit FileDrops(host::FrontEnd front_end) : front_end_(std::move(front_end)) {}
  // Before the engine's own target, which would take the drop as addresses; drops of anything
  // but files still go to the engine.
  void take(WebKitWebView* view);
  void forget(WebKitWebView* view) { registry_.forget(view); }
  // The file at the path of tessel://drop/<token>/<n>: the n-th file of that drop, for the page of
  // the view it was dropped on, of the app's own origin (`origin`).
  Result<std::string> file(const char* path, WebKitWebView* view, const char* origin) const;

 private:
  static gboolean on_drop(GtkDropTarget* target, const GValue* value, double x, double y, gpointer view);
  host::FrontEnd front_end_;
  host::DropRegistry registry_;
};

}  // namespace tessel::gtk
