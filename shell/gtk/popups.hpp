#pragma once
// New windows that pages ask for (window.open, target=_blank). The engine asks only after a
// click: its rule that a page cannot open windows on its own stays.
#include <functional>
#include <string>
#include <vector>

#include <webkit/webkit.h>

#include "shell/core/backend.hpp"
#include "shell/glib/loop_call.hpp"
#include "shell/gtk/navigation.hpp"
#include "shell/gtk/window_entry.hpp"

namespace tessel::gtk {

class Popups {
 public:
  // A window of the shell around `view`, registered under `window`; the caller shows it.
  using AddWindow = std::function<WindowEntry&(const Window&, WebKitWebView*, const std::string& title, Size)>;
  // `content`: the pop-ups' user content (no bridge); `settings`: every view's.
  Popups(WindowList& windows, const LoopHooks& hooks, PageLoads& loads, AddWindow add_window,
         WebKitUserContentManager* content, WebKitSettings* settings)
      : windows_(windows),
        hooks_(hooks),
        loads_(loads),
        add_window_(std::move(add_window)),
        content_(content),
        settings_(settings) {}
  // Pop-ups still being prepared no longer call back here.
  ~Popups();
  Popups(const Popups&) = delete;
  Popups& operator=(const Popups&) = delete;

  void watch(WebKitWebView* view);

 private:
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void on_ready_to_show(WebKitWebView* popup, gpointer self);
  static void on_unshown_gone(gpointer self, GObject* popup);
  void forget_unshown(WebKitWebView* popup);
  std::size_t popups_of(const std::string& owner) const;  // shown or being prepared

  WindowList& windows_;
  const LoopHooks& hooks_;
  PageLoads& loads_;
  AddWindow add_window_;
  WebKitUserContentManager* content_;
  WebKitSettings* settings_;
  // Pop-ups the engine is still preparing: not windows yet, but their handlers point here.
  std::vector<WebKitWebView*> unshown_;
  std::uint64_t next_ = 0;
};

}  // namespace tessel::gtk
