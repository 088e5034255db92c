#pragma once
// The built-in modules' operations, carried out by the core over what the backend reports:
// what each page listens for, the resources (images) each page holds, and the replies.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/core/page_protocol.hpp"
#include "shell/core/shell.hpp"

namespace tessel {

// A menu, submenu or menu entry a page made. A menu holds its entries, so an entry whose own
// id the page has closed stays in the menus that hold it.
struct MenuNode {
  enum class Kind { Menu, Submenu, MenuItem, Predefined, Check, Icon } kind = Kind::MenuItem;
  std::uint32_t rid = 0;
  std::string id;           // the page's name for it, sent with the "menu" event
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::string accelerator;  // as MenuEntry has it
  std::shared_ptr<const Image> icon;
  std::string action;       // Predefined: a MenuEntry action, or "separator"
  std::vector<std::shared_ptr<MenuNode>> items;
};

// A tray icon a page made, and the menu it shows.
struct TrayNode {
  std::uint32_t rid = 0;
  TrayIcon icon;
  std::shared_ptr<MenuNode> menu;
};

using Resource = std::variant<std::shared_ptr<const Image>, std::shared_ptr<MenuNode>, std::shared_ptr<TrayNode>>;

// Resources a page made, by id, held for the web view whose page made them.
class Resources {
 public:
  std::uint32_t next_id() const { return last_id_ + 1; }
  std::uint32_t add(const std::string& view, Resource resource);
  // None for an id this view does not hold, or one of another type.
  template <class T>
  std::shared_ptr<T> get(const std::string& view, std::uint32_t id) const {
    auto found = by_view_.find(view);
    if (found == by_view_.end()) return nullptr;
    auto it = found->second.find(id);
    if (it == found->second.end()) return nullptr;
    auto* held = std::get_if<std::shared_ptr<T>>(&it->second);
    return held ? *held : nullptr;
  }
  // Every one of type T that `view` holds.
  template <class T>
  std::vector<std::shared_ptr<T>> all(const std::string& view) const {
    std::vector<std::shared_ptr<T>> out;
    if (auto found = by_view_.find(view); found != by_view_.end())
      for (const auto& [id, r] : found->second)
        if (auto* held = std::get_if<std::shared_ptr<T>>(&r)) out.push_back(*held);
    return out;
  }
  bool close(const std::string& view, std::uint32_t id);
  void forget(const std::string& view);

 private:
  std::map<std::string, std::map<std::uint32_t, Resource>> by_view_;
  std::uint32_t last_id_ = 0;
};

namespace detail {

// Per web view, on the loop thread: dropped with the page.
struct Pages {
  EventListeners listeners;
  Resources resources;
  // The menus shown: by window, and the application's (every window without one of its own),
  // with the web view whose page made them.
  struct Shown {
    std::string view;
    std::shared_ptr<MenuNode> menu;
  };
  std::map<std::string, Shown> window_menus;
  std::optional<Shown> app_menu;
};

// A new page in `view`, or the view gone: its listeners, resources, menus and tray icons go.
void forget_page(Core& core, const std::string& view);

// The menu operations and the tray's; nothing for any other.
std::optional<InvokeResult> menu_operation(Core& core, const Invoke& call, std::string_view op);
std::optional<InvokeResult> tray_operation(Core& core, const Invoke& call, std::string_view op);
// Shows every menu and tray icon as the pages have them now.
void show_menus(Core& core);
// The user chose the menu entry with resource id `rid`.
void menu_chosen(Core& core, std::uint32_t rid);

// The operation `call.command` for a call the access check let through; nothing for a key no
// module of this shell has. Loop thread.
std::optional<InvokeResult> module_operation(Core& core, const Invoke& call);

// To the web views whose page listens for `event`: all of them, or the one labelled `target`.
// Loop thread.
void deliver_event(Core& core, const std::optional<std::string>& target, std::string_view event,
                   const Json& payload);

}  // namespace detail
}  // namespace tessel
