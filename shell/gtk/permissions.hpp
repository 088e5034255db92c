#pragma once
// Permission requests of pages, answered by the host's rules (shell/host/permissions.hpp), and
// the user's dialogs for those the rules leave to the user.
#include <map>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "shell/glib/gobject_ptr.hpp"
#include "shell/gtk/window_entry.hpp"
#include "shell/host/permissions.hpp"

namespace tessel::gtk {

class PermissionAsker {
 public:
  PermissionAsker(WindowList& windows, host::FrontEnd front_end, std::string product_name)
      : windows_(windows), front_end_(std::move(front_end)), rules_(std::move(product_name)) {}
  PermissionAsker(const PermissionAsker&) = delete;
  PermissionAsker& operator=(const PermissionAsker&) = delete;
  // Open questions are closed, their requests denied.
  ~PermissionAsker();

  // Once the web context exists, before any page: the app's origin may show notifications.
  void prepare(WebKitWebContext* context);
  // The view's requests and queries.
  void watch(WebKitWebView* view);

 private:
  struct Question {
    GtkWidget* dialog;
    std::vector<std::string> kinds;                                  // what the answer is kept for
    std::vector<glib::GObjectPtr<WebKitPermissionRequest>> waiting;  // the same kind, asked meanwhile
  };
  void ask(host::PermissionQuestion question, WebKitPermissionRequest* request, GtkWindow* parent);
  void answered(GtkWidget* dialog, int response);
  static gboolean on_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
  static gboolean on_query(WebKitWebView* view, WebKitPermissionStateQuery* query, gpointer self);

  WindowList& windows_;
  host::FrontEnd front_end_;
  host::PermissionRules rules_;
  std::map<std::string, Question, std::less<>> open_;  // by what each asks
};

}  // namespace tessel::gtk
