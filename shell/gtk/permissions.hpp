#pragma once
// What a page may use beyond the page itself (notifications, the clipboard, location, camera,
// microphone...): the app's own pages get what the app needs and ask the user for the rest;
// the sign-in sites get nothing.
#include <map>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "shell/base/url.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace tessel::gtk {

class Permissions {
 public:
  Permissions(std::string product_name, Url frontend);
  Permissions(const Permissions&) = delete;
  Permissions& operator=(const Permissions&) = delete;
  // Open questions are closed, their requests denied.
  ~Permissions();

  // Once the web context exists, before any page: the app's origin may show notifications.
  // `app_content`: the user content of the views that show the app's pages.
  void prepare(WebKitWebContext* context, WebKitUserContentManager* app_content);
  // Answers `request` now, or once the user has, in a dialog over `parent`. `app_page`: it
  // comes from one of the app's own pages in an app window, not from a sign-in site.
  void decide(WebKitPermissionRequest* request, GtkWindow* parent, bool app_page);
  // What the page would be answered for the permission `name`, as permissions.query reports it.
  WebKitPermissionState state(const char* name, bool app_page) const;

 private:
  struct Question {
    GtkWidget* dialog;
    std::vector<std::string> kinds;                             // what the answer is kept for
    std::vector<GObjectPtr<WebKitPermissionRequest>> waiting;  // the same kind, asked meanwhile
  };
  void ask(const std::string& what, std::vector<std::string> kinds, WebKitPermissionRequest* request,
           GtkWindow* parent);
  void answered(GtkWidget* dialog, int response);
  static void on_response(GtkDialog* dialog, int response, gpointer self);
  static void on_dialog_destroy(GtkWidget* dialog, gpointer self);

  std::string product_name_;
  Url frontend_;
  // For the rest of the run, per kind of request as the dialog named it: allowed or not.
  std::map<std::string, bool, std::less<>> answers_;
  std::map<std::string, Question, std::less<>> open_;
};

}  // namespace tessel::gtk
