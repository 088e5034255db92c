/*
 * Turns a page's menu nodes into the MenuModel snapshot the backend shows, and resolves the ids a
 * page passes for menus, items and images into that page's resources through page_resource.
 * node_of and icon_of reject any id that is not a whole number up to UINT32_MAX before looking it
 * up. item_ref takes either the [rid, kind] pair or an object with rid. show_tray rebuilds the
 * tray's menu snapshot on each call, so node changes reach the backend only through it.
 */
#include "shell/modules/menu_model.hpp"

namespace tessel {
namespace {

using Kind = MenuNode::Kind;

// Each entry carries the node's rid as its id. Menu and Submenu both become Submenu entries with
// their children copied recursively, and Icon and MenuItem become plain items.
MenuEntry entry_of(const MenuNode& n) {
  MenuEntry e;
  e.id = n.rid;
  e.text = n.text;
  e.enabled = n.enabled;
  e.checked = n.checked;
  e.accelerator = n.accelerator;
  e.icon = n.icon;
  switch (n.kind) {
    case Kind::Menu:
    case Kind::Submenu:
      e.kind = MenuEntry::Kind::Submenu;
      for (const auto& item : n.items) e.items.push_back(entry_of(*item));
      break;
    case Kind::Check: e.kind = MenuEntry::Kind::Check; break;
    case Kind::Predefined:
      e.kind = n.action == "separator" ? MenuEntry::Kind::Separator : MenuEntry::Kind::Predefined;
      e.action = n.action;
      break;
    default: e.kind = MenuEntry::Kind::Item;
  }
  return e;
}

}  // namespace

bool holds_items(const MenuNode& n) { return n.kind == Kind::Menu || n.kind == Kind::Submenu; }

Result<std::shared_ptr<MenuNode>> node_of(const ModuleHost& host, const Invoke& call, const Json* rid) {
  // Checking the range first keeps a larger id from being narrowed to another rid.
  if (!rid || !whole(*rid) || rid->get<std::uint64_t>() > UINT32_MAX)
    return fail("expected the whole number member `rid`");
  auto node = page_resource<MenuNode>(host, call, rid->get<std::uint64_t>());
  if (!node) return fail("no menu or menu item with id " + std::to_string(rid->get<std::uint64_t>()) + " in this page");
  return node;
}

Result<std::shared_ptr<MenuNode>> item_ref(const ModuleHost& host, const Invoke& call, const Json& v) {
  // Only the first element is read, so the kind name after it is ignored.
  if (v.is_array() && !v.empty()) return node_of(host, call, &v[0]);
  if (v.is_object() && v.contains("rid")) return node_of(host, call, &v["rid"]);
  return fail("expected an item as [rid, kind]");
}

Result<std::shared_ptr<const Image>> icon_of(const ModuleHost& host, const Invoke& call, const Json* icon) {
  // Both a missing and a null icon give an empty pointer, which callers store to clear the icon.
  if (!icon || icon->is_null()) return std::shared_ptr<const Image>();
  const Json& v = *icon;
  if (!whole(v) || v.get<std::uint64_t>() > UINT32_MAX) return fail("expected `icon` to be an image's id");
  auto image = page_resource<const Image>(host, call, v.get<std::uint64_t>());
  if (!image) return fail("no image with id " + std::to_string(v.get<std::uint64_t>()) + " in this page");
  return image;
}

MenuModel model_of(const MenuNode& menu) {
  MenuModel model;
  for (const auto& item : menu.items) model.push_back(entry_of(*item));
  return model;
}

std::vector<std::shared_ptr<TrayNode>> all_trays(const ModuleHost& host) {
  std::vector<std::shared_ptr<TrayNode>> trays;
  for (const Window& w : host.windows.all())
    for (auto& tray : host.resources.all<TrayNode>(w.label)) trays.push_back(std::move(tray));
  return trays;
}

Status show_tray(const ModuleHost& host, TrayNode& tray) {
  // With no menu, nullopt is sent.
  tray.icon.menu = tray.menu ? std::optional<MenuModel>(model_of(*tray.menu)) : std::nullopt;
  return host.backend.show_tray(tray.icon);
}

}  // namespace tessel
