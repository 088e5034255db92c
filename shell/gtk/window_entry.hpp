#pragma once
// The backend's windows: each a GTK window around a web view, with what the rules keep of it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "shell/core/windows.hpp"
#include "shell/host/page_state.hpp"

namespace tessel::gtk {

struct WindowEntry {
  std::uint64_t id;
  GtkWindow* window;
  WebKitWebView* view;
  GtkBox* box;  // the menu bar, if any, above the view; the find and download bars below
  host::PageState page;
  std::string owner;  // a pop-up's sign-in window
  GtkWidget* menubar = nullptr;
  GtkEventController* shortcuts = nullptr;  // the menu bar's keys
};

// Loop thread only.
class WindowList {
 public:
  WindowEntry* find(const Window& window);
  WindowEntry* of(WebKitWebView* view);
  WindowEntry* of(GtkWidget* window);
  const std::string* label_of(const WindowEntry& e) const;
  Window window_of(const WindowEntry& e) const { return {*label_of(e), e.id}; }
  std::size_t app_windows() const;
  WindowEntry& add(const std::string& label, WindowEntry e) {
    return all.insert_or_assign(label, std::move(e)).first->second;
  }

  std::map<std::string, WindowEntry, std::less<>> all;
};

}  // namespace tessel::gtk

namespace tessel::gtk {

// A way back to an object for callbacks that may outlive it (a dialog answered while the app is
// torn down): empty once the object is gone.
template <class T>
class Lifeline {
 public:
  explicit Lifeline(T* self) : self_(std::make_shared<T*>(self)) {}
  std::weak_ptr<T*> weak() const { return self_; }
  static T* get(const std::weak_ptr<T*>& weak) {
    auto self = weak.lock();
    return self ? *self : nullptr;
  }

 private:
  std::shared_ptr<T*> self_;
};

}  // namespace tessel::gtk
