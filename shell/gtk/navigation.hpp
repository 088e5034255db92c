#pragma once
// What the engine tells of the pages' loads, handed to the core and the host's rules: pages
// committed, the controls of the app's own pages, where the app's pages may go and which windows
// they open (shell/host/navigation.hpp), loads that failed, and the frames' word of who asks.
#include <optional>
#include <string>
#include <vector>

#include <webkit/webkit.h>

#include "shell/core/backend.hpp"
#include "shell/gtk/window_entry.hpp"
#include "shell/host/navigation.hpp"

namespace tessel::gtk {

class PageLoads {
 public:
  PageLoads(WindowList& windows, const LoopHooks& hooks, host::FrontEnd front_end, host::Desktop& desktop,
            std::string product_name)
      : windows_(windows),
        hooks_(hooks),
        rules_(std::move(front_end), desktop),
        product_name_(std::move(product_name)) {}
  ~PageLoads();
  PageLoads(const PageLoads&) = delete;
  PageLoads& operator=(const PageLoads&) = delete;

  void watch(WebKitWebView* view);
  // Every press of a button or key in the window lets its page open one window or program.
  void count_presses(GtkWindow* window);
  // window.open and target=_blank from an app page. The engine asks only after a click; the
  // rules check again for an engine that asks sooner.
  void open_from_app_page(WindowEntry& e, WebKitNavigationAction* action);
  // Loads again the page whose web process ended under it, if the window shows that it did.
  bool reload_ended(WindowEntry& e);
  // Why the response in `view` may not become a download, if it may not.
  std::optional<std::string> refuse_download(WebKitWebView* view, WebKitURIRequest* request);

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent load, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, char* uri, GError*, gpointer self);
  static gboolean on_frame_asks(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  static void on_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  bool own_control(WindowEntry& e, std::string_view uri);
  bool navigation(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  bool keep_app_page(WebKitWebView* view, const char* uri);
  void committed(WebKitWebView* view);
  void retry_if_failed(WebKitWebView* view, const std::string& label, const std::string& uri);
  void release_memory_soon();

  WindowList& windows_;
  const LoopHooks& hooks_;
  host::Navigation rules_;
  std::string product_name_;
  struct Retry;
  std::vector<guint> retries_;  // loads to try again later, as their sources' ids
  guint release_memory_ = 0;    // a timeout, once a page has loaded
  Lifeline<PageLoads> life_{this};
};

}  // namespace tessel::gtk
