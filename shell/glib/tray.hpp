#pragma once
// Tray icons as StatusNotifierItems on the session bus, their menus over the D-Bus menu
// protocol (com.canonical.dbusmenu), both written with GDBus. The desktop's tray host draws
// them; without one there is no tray, and saying so is all that happens.
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "shell/core/backend.hpp"
#include "shell/core/shell.hpp"
#include "shell/glib/gobject_ptr.hpp"

namespace tessel::glib {

class Tray {
 public:
  // What the user does with an icon: an entry of its menu chosen (with the Predefined action,
  // if it is one), a click on the icon itself.
  struct Told {
    std::function<void(std::uint32_t id, const std::string& action)> chosen;
    std::function<void(const TrayClick&)> clicked;
  };
  // `default_icon` is drawn for an icon that brings none of its own.
  Tray(Icon default_icon, Told told);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // Shows the icon, or brings the one with its id up to date.
  Status show(const TrayIcon& icon);
  void remove(const std::string& id);

  struct Item;

 private:
  Result<GDBusConnection*> bus();
  Icon default_icon_;
  Told told_;
  unsigned next_ = 0;
  // Declared before the items, which unregister from it as they go.
  GObjectPtr<GDBusConnection> bus_;
  std::map<std::string, std::unique_ptr<Item>> items_;
};

}  // namespace tessel::glib
