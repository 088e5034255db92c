#pragma once
// What the web engine downloads in the app's own windows: saved in the user's Download folder
// under a name that replaces nothing, written under a temporary name and moved into place once
// whole, and shown in a bar below the page while it runs and once it is saved or has failed.
#include <functional>
#include <memory>
#include <vector>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "shell/base/result.hpp"

namespace tessel::gtk {

class Downloads {
 public:
  // `window_box`: the box of the window a download belongs to, where it shows; or why it is
  // refused (empty for a view that may not download at all, a sign-in site's).
  using WindowBox = std::function<Result<GtkBox*>(WebKitWebView*, WebKitURIRequest*)>;
  Downloads(WebKitNetworkSession* session, WindowBox window_box);
  // Downloads still running are cancelled and leave nothing behind.
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  struct Job;

 private:
  static void on_started(WebKitNetworkSession* session, WebKitDownload* download, gpointer self);
  void forget(Job* job);

  WebKitNetworkSession* session_;
  WindowBox window_box_;
  std::vector<std::unique_ptr<Job>> jobs_;
};

}  // namespace tessel::gtk
