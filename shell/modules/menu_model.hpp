#pragma once
// Menus and tray icons as the pages made them, and the snapshot of them that the backend
// shows. A menu holds its entries, so an entry whose own id the page has closed stays in the
// menus that hold it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/modules/operation.hpp"

namespace tessel {

// A menu, submenu or menu entry a page made.
struct MenuNode {
  enum class Kind { Menu, Submenu, MenuItem, Predefined, Check, Icon } kind = Kind::MenuItem;
  std::uint32_t rid = 0;
  std::string id;  // the page's name for it, sent with the "menu" event
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::string accelerator;  // as MenuEntry has it
  std::shared_ptr<const Image> icon;
  std::string action;  // Predefined: a MenuEntry action, or "separator"
  std::vector<std::shared_ptr<MenuNode>> items;
  std::weak_ptr<MenuNode> parent;  // the menu that holds it; an entry is in one menu at a time
};

// A menu tree nests at most this many levels, the menu at its top counted, and holds at most
// this many entries in all, itself counted: far past any real menu, and each is copied out
// every time the menu is shown.
inline constexpr std::size_t MAX_MENU_DEPTH = 32;
inline constexpr std::size_t MAX_MENU_ENTRIES = 4096;

// A tray icon a page made, and the menu it shows.
struct TrayNode {
  std::uint32_t rid = 0;
  TrayIcon icon;
  std::shared_ptr<MenuNode> menu;
};

bool holds_items(const MenuNode& n);

// The calling page's menu node `rid`, or why there is none.
Result<std::shared_ptr<MenuNode>> node_of(const ModuleHost& host, const Invoke& call, const Json* rid);
// An item named as [rid, kind] (or {rid}), as the item lists take them.
Result<std::shared_ptr<MenuNode>> item_ref(const ModuleHost& host, const Invoke& call, const Json& v);
// The calling page's image named by `icon`; none for an icon left out or null, which takes an
// icon away.
Result<std::shared_ptr<const Image>> icon_of(const ModuleHost& host, const Invoke& call, const Json* icon);

// What the backend shows of `menu`: its entries.
MenuModel model_of(const MenuNode& menu);

// Every tray icon of every page.
std::vector<std::shared_ptr<TrayNode>> all_trays(const ModuleHost& host);
// Shows `tray` with its menu as it is now.
Status show_tray(const ModuleHost& host, TrayNode& tray);

}  // namespace tessel
