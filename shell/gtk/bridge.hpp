#pragma once
// The transport of the page bridge: requests to the shell's scheme, answered by the host's rules
// (shell/host/bridge_request.hpp), and the dropped files' addresses on the same scheme
// (shell/host/drops.hpp).
#include <webkit/webkit.h>

#include "shell/core/backend.hpp"
#include "shell/gtk/window_entry.hpp"

namespace tessel::gtk {

class FileDrops;

class Bridge {
 public:
  // Serves the scheme until it goes; one at a time.
  Bridge(WindowList& windows, const LoopHooks& hooks, FileDrops& drops);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Once, before any page: the default context outlives any backend, and a scheme cannot be
  // unregistered, so the handler finds the Bridge that serves now itself.
  static void register_scheme(WebKitWebContext* context);

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer);
  void answer(WebKitURISchemeRequest* request, const char* origin);
  WindowList& windows_;
  const LoopHooks& hooks_;
  FileDrops& drops_;
};


}  // namespace tessel::gtk
