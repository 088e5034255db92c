#pragma once
// Tray icons as StatusNotifierItems on the session bus, their menus over the D-Bus menu
// protocol (com.canonical.dbusmenu), both written with GDBus. The desktop's tray host draws
// them; without one there is no tray, and saying so is all that happens.
#include <gio/gio.h>

#include <map>
#include <memory>
#include <string>

#include "shell/core/shell.hpp"

namespace tessel::gtk {

class Tray {
 public:
  // `fallback` is drawn for an icon that brings none of its own.
  explicit Tray(Icon fallback);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // Shows the icon, or brings the one with its id up to date.
  Status show(const TrayIcon& icon);
  void remove(const std::string& id);

  struct Item;

 private:
  Result<GDBusConnection*> bus();
  Icon fallback_;
  GDBusConnection* bus_ = nullptr;
  unsigned next_ = 0;
  std::map<std::string, std::unique_ptr<Item>> items_;
};

}  // namespace tessel::gtk
