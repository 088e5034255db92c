// The menu and tray modules: menus and tray icons are resources of the page that made them,
// shown by the backend from a snapshot the core takes whenever they change.
#include <algorithm>
#include <array>
#include <cctype>

#include "shell/modules/module_args.hpp"
#include "shell/modules/modules.hpp"

namespace tessel {

// Splits at each '+' that is not the last character, so a trailing '+' is the key itself: "Ctrl++"
// gives modifiers {"Ctrl"} and key "+", and "A" gives no modifiers and key "A". Parts are kept as
// written, with no case change or check.
AcceleratorParts accelerator_parts(std::string_view accelerator) {
  AcceleratorParts parts;
  for (std::size_t plus; (plus = accelerator.find('+')) != std::string_view::npos && plus + 1 < accelerator.size();) {
    parts.modifiers.emplace_back(accelerator.substr(0, plus));
    accelerator.remove_prefix(plus + 1);
  }
  parts.key = accelerator;
  return parts;
}

}  // namespace tessel

namespace tessel::detail {
namespace {

using Kind = MenuNode::Kind;

// kind_of and kind_name both read this table, so a new kind needs an entry here to be accepted
// from pages and named back to them.
constexpr std::array<std::pair<Kind, std::string_view>, 6> KINDS = {{
    {Kind::Menu, "Menu"}, {Kind::Submenu, "Submenu"}, {Kind::MenuItem, "MenuItem"},
    {Kind::Predefined, "Predefined"}, {Kind::Check, "Check"}, {Kind::Icon, "Icon"},
}};

// Falls back to "MenuItem" for a kind missing from KINDS.
std::string_view kind_name(Kind kind) {
  for (const auto& [k, name] : KINDS)
    if (k == kind) return name;
  return "MenuItem";
}

// Matching is exact and case-sensitive, so "menu" gives nullopt, as does any value that is not a
// string.
std::optional<Kind> kind_of(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  for (const auto& [k, name] : KINDS)
    if (name == v.get<std::string>()) return k;
  return std::nullopt;
}

bool holds_items(const MenuNode& n) { return n.kind == Kind::Menu || n.kind == Kind::Submenu; }

// Builds the [rid, kind name] pair sent to pages, the same shape item_ref accepts back.
Json pair_json(const MenuNode& n) { return Json{n.rid, kind_name(n.kind)}; }

// The standard entries: what they do, their text and their key.
struct Standard {
  // name is what a page passes as `item`, action is what goes to the backend, and text and
  // accelerator are defaults used only when the page gives none.
  std::string_view name, action, text, accelerator;
};
constexpr std::array<Standard, 6> STANDARD = {{
    {"Cut", "cut", "Cut", "Ctrl+X"},
    {"Copy", "copy", "Copy", "Ctrl+C"},
    {"Paste", "paste", "Paste", "Ctrl+V"},
    {"SelectAll", "select-all", "Select All", "Ctrl+A"},
    {"Quit", "quit", "Quit", "Ctrl+Q"},
    {"Separator", "separator", "", ""},
}};

// "CmdOrCtrl+Shift+s" as "Ctrl+Shift+S"; an error for what names no key.
Result<std::string> accelerator_of(std::string_view text) {
  // Lower-case spellings mapped to the canonical modifiers: cmd, command and meta become Super,
  // while cmdorctrl and commandorcontrol become Ctrl.
  static const std::array<std::pair<std::string_view, std::string_view>, 11> MODIFIERS = {{
      {"cmdorctrl", "Ctrl"}, {"commandorcontrol", "Ctrl"}, {"ctrl", "Ctrl"}, {"control", "Ctrl"},
      {"cmd", "Super"}, {"command", "Super"}, {"super", "Super"}, {"meta", "Super"},
      {"shift", "Shift"}, {"alt", "Alt"}, {"option", "Alt"},
  }};
  static const std::array<std::pair<std::string_view, std::string_view>, 22> KEYS = {{
      {"space", "Space"}, {"tab", "Tab"}, {"enter", "Enter"}, {"return", "Enter"}, {"escape", "Escape"},
      {"esc", "Escape"}, {"backspace", "Backspace"}, {"delete", "Delete"}, {"insert", "Insert"}, {"home", "Home"},
      {"end", "End"}, {"pageup", "PageUp"}, {"pagedown", "PageDown"}, {"up", "Up"}, {"down", "Down"},
      {"left", "Left"}, {"right", "Right"}, {"plus", "Plus"}, {"minus", "Minus"}, {"equal", "Equal"},
      {"comma", "Comma"}, {"period", "Period"},
  }};
  auto bad = [&] { return fail("expected an accelerator such as \"CmdOrCtrl+Shift+S\", not \"" + std::string(text) + "\""); };
  std::vector<std::string> parts;
  std::string_view rest = text;
  // Splits at each '+' and keeps empty parts, so "Ctrl+" gives "Ctrl" and "", and the empty last
  // part names no key and fails. A '+' key has to be written "plus".
  while (true) {
    auto plus = rest.find('+');
    parts.emplace_back(rest.substr(0, plus));
    if (plus == std::string_view::npos) break;
    rest.remove_prefix(plus + 1);
  }
  std::vector<std::string_view> modifiers;
  std::string key;
  // Every part but the last must be a modifier, and the last is the key; both are matched on a
  // lower-cased copy.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string lower = parts[i];
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (i + 1 < parts.size()) {
      auto m = std::find_if(MODIFIERS.begin(), MODIFIERS.end(), [&](auto& p) { return p.first == lower; });
      if (m == MODIFIERS.end()) return bad();
      // A repeated modifier, or two spellings of one such as "ctrl+control", is kept once.
      if (std::find(modifiers.begin(), modifiers.end(), m->second) == modifiers.end()) modifiers.push_back(m->second);
      continue;
    }
    // A single letter or digit is upper-cased: "s" gives "S".
    if (lower.size() == 1 && std::isalnum(static_cast<unsigned char>(lower[0]))) {
      key = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(lower[0]))));
    } else if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f' &&
               std::all_of(lower.begin() + 1, lower.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
               std::stoi(lower.substr(1)) >= 1 && std::stoi(lower.substr(1)) <= 24) {
      // Only f1 to f24 pass: "f12" gives "F12", while "f0", "f25" and "fx" fall through to KEYS
      // and fail there.
      key = "F" + lower.substr(1);
    } else {
      // Named keys from KEYS: "esc" and "escape" both give "Escape".
      auto k = std::find_if(KEYS.begin(), KEYS.end(), [&](auto& p) { return p.first == lower; });
      if (k == KEYS.end()) return bad();
      key = k->second;
    }
  }
  std::string out;
  // Modifiers come out in the fixed order Ctrl, Shift, Alt, Super whatever their input order, so
  // "cmd+shift+ctrl+s" gives "Ctrl+Shift+Super+S".
  for (std::string_view order : {"Ctrl", "Shift", "Alt", "Super"})
    if (std::find(modifiers.begin(), modifiers.end(), order) != modifiers.end()) out += std::string(order) + "+";
  return out + key;
}

// The page's menu node `rid`, or why there is none.
Result<std::shared_ptr<MenuNode>> node_of(Core& core, const Invoke& call, const Json* rid) {
  // Ids above UINT32_MAX are rejected here rather than narrowed by the cast below, which would
  // wrap them to another rid.
  if (!rid || !whole(*rid) || rid->get<std::uint64_t>() > UINT32_MAX)
    return fail("expected the whole number member `rid`");
  // Lookup is scoped to the calling page's label, so a page reaches only its own nodes.
  auto node = core.pages->resources.get<MenuNode>(call.webview_label, static_cast<std::uint32_t>(rid->get<std::uint64_t>()));
  if (!node) return fail("no menu or menu item with id " + std::to_string(rid->get<std::uint64_t>()) + " in this page");
  return node;
}

// An item named as [rid, kind] (or {rid}), as the item lists take them.
Result<std::shared_ptr<MenuNode>> item_ref(Core& core, const Invoke& call, const Json& v) {
  // Only the first element of the pair is read; the kind name after it is ignored.
  if (v.is_array() && !v.empty()) return node_of(core, call, &v[0]);
  if (v.is_object() && v.contains("rid")) return node_of(core, call, &v["rid"]);
  return fail("expected an item as [rid, kind]");
}

// A node from options: {id, text, enabled, accelerator, checked, icon, item, items}.
Result<std::shared_ptr<MenuNode>> make_node(Core& core, const Invoke& call, Kind kind, const Json& options);

// Objects without rid become new nodes, and every other value is resolved as a reference. The
// first failure aborts the whole list.
Result<std::vector<std::shared_ptr<MenuNode>>> items_of(Core& core, const Invoke& call, const Json& list) {
  if (!list.is_array()) return fail("expected the member `items` to be a list");
  std::vector<std::shared_ptr<MenuNode>> out;
  for (const Json& v : list) {
    if (v.is_object() && !v.contains("rid")) {
      // New entries described in place; their kind from what they have.
      Kind kind = v.contains("items") ? Kind::Submenu
                  : v.contains("item") ? Kind::Predefined
                  : v.contains("checked") ? Kind::Check
                  : v.contains("icon") ? Kind::Icon
                                       : Kind::MenuItem;
      // When the object has items, make_node calls back into items_of, so nested descriptions
      // recurse through both functions. The first member present decides the kind, in the order
      // items, item, checked, icon: {"text": "Bold", "checked": false} becomes a Check entry, and
      // an object with both items and checked becomes a Submenu.
      auto node = make_node(core, call, kind, v);
      if (!node) return fail(node.error());
      out.push_back(*node);
      continue;
    }
    auto node = item_ref(core, call, v);
    if (!node) return fail(node.error());
    out.push_back(*node);
  }
  return out;
}

// The image named by `icon`; none for an icon left out or null, which takes an icon away.
Result<std::shared_ptr<const Image>> icon_of(Core& core, const Invoke& call, const Json* icon) {
  // Both a missing and a null icon give an empty pointer, which callers store to take the icon
  // away.
  if (!icon || icon->is_null()) return std::shared_ptr<const Image>();
  const Json& v = *icon;
  if (!whole(v) || v.get<std::uint64_t>() > UINT32_MAX) return fail("expected `icon` to be an image's id");
  auto image = core.pages->resources.get<const Image>(call.webview_label, static_cast<std::uint32_t>(v.get<std::uint64_t>()));
  if (!image) return fail("no image with id " + std::to_string(v.get<std::uint64_t>()) + " in this page");
  return image;
}

// Entries described in place nest no deeper than the call's arguments may.
Result<std::shared_ptr<MenuNode>> make_node(Core& core, const Invoke& call, Kind kind, const Json& options) {
  // Options that are not an object are read as empty, so every member takes its default.
  const Json opts = options.is_object() ? options : Json::object();
  auto node = std::make_shared<MenuNode>();
  node->kind = kind;
  // A missing or null member gives an empty optional; any other value that is not a string is an
  // error.
  auto text_member = [&](const char* key) -> Result<std::optional<std::string>> {
    if (!opts.contains(key) || opts[key].is_null()) return std::optional<std::string>();
    if (!opts[key].is_string()) return fail(std::string("expected the member `") + key + "` to be a text, when given");
    return std::optional<std::string>(opts[key].get<std::string>());
  };
  auto flag_member = [&](const char* key, bool fallback) -> Result<bool> {
    if (!opts.contains(key) || opts[key].is_null()) return fallback;
    if (!opts[key].is_boolean()) return fail(std::string("expected the member `") + key + "` to be true or false, when given");
    return opts[key].get<bool>();
  };
  // All members are parsed before any error is reported, and the first one reported follows the
  // order id, text, accelerator, enabled, checked.
  auto id = text_member("id");
  auto text = text_member("text");
  auto accelerator = text_member("accelerator");
  auto enabled = flag_member("enabled", true);
  auto checked = flag_member("checked", false);
  for (const auto* r : {&id, &text, &accelerator})
    if (!*r) return fail(r->error());
  if (!enabled) return fail(enabled.error());
  if (!checked) return fail(checked.error());
  node->text = text->value_or("");
  node->enabled = *enabled;
  // checked is validated for every kind but kept only on Check entries.
  node->checked = kind == Kind::Check && *checked;
  if (*accelerator) {
    // The accelerator is stored normalized, so "cmdorctrl+s" is kept as "Ctrl+S".
    auto normal = accelerator_of(**accelerator);
    if (!normal) return fail(normal.error());
    node->accelerator = *normal;
  }
  if (kind == Kind::Predefined) {
    // item must be a string that equals a STANDARD name exactly, and the node's action comes from
    // that entry.
    const Json& item = opts.value("item", Json());
    auto standard = std::find_if(STANDARD.begin(), STANDARD.end(), [&](const Standard& s) {
      return item.is_string() && item.get<std::string>() == s.name;
    });
    if (standard == STANDARD.end())
      return fail("expected the member `item` to be one of \"Cut\", \"Copy\", \"Paste\", \"SelectAll\", \"Quit\", \"Separator\"");
    node->action = standard->action;
    // Standard text and accelerator fill in only what the page left out; given ones win.
    if (!*text) node->text = standard->text;
    if (!*accelerator) node->accelerator = standard->accelerator;
  }
  if (kind == Kind::Icon) {
    // Only Icon entries read `icon`; for other kinds the member is ignored.
    auto icon = icon_of(core, call, opts.contains("icon") ? &opts["icon"] : nullptr);
    if (!icon) return fail(icon.error());
    node->icon = *icon;
  }
  // Only Menu and Submenu read `items`. Their children are made and registered before this node.
  if (holds_items(*node) && opts.contains("items")) {
    auto items = items_of(core, call, opts["items"]);
    if (!items) return fail(items.error());
    node->items = std::move(*items);
  }
  // The rid is taken after all children are made, so a parent's rid is higher than those of the
  // entries created with it.
  node->rid = core.pages->resources.next_id();
  // The default page id comes from the rid: rid 7 gives "item-7".
  node->id = id->value_or("item-" + std::to_string(node->rid));
  // Registering under the page's label is what lets node_of and menu_chosen find the node later.
  core.pages->resources.add(call.webview_label, Resource(node));
  return node;
}

// Whether `inner` is `outer` or within it, so that holding `outer` in `inner` would loop.
bool within(const MenuNode& inner, const MenuNode& outer) {
  // Walks inner's items depth-first, comparing addresses. append runs it before adding inner under
  // outer.
  if (&inner == &outer) return true;
  return std::any_of(inner.items.begin(), inner.items.end(), [&](const auto& n) { return within(*n, outer); });
}

// Each snapshot entry carries the rid as its id, which is what menu_chosen receives back. Menu and
// Submenu both become Submenu entries with their children copied recursively, and Icon and
// MenuItem become plain items.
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
      // A Predefined separator is sent as its own kind; other predefined entries keep their
      // action.
      e.kind = n.action == "separator" ? MenuEntry::Kind::Separator : MenuEntry::Kind::Predefined;
      e.action = n.action;
      break;
    default: e.kind = MenuEntry::Kind::Item;
  }
  return e;
}

// Only the children become the model; the root's own text and rid are not sent.
MenuModel model_of(const MenuNode& menu) {
  MenuModel model;
  for (const auto& item : menu.items) model.push_back(entry_of(*item));
  return model;
}

// Depth-first, first match in item order. `in` itself is not compared, so callers check the root
// separately.
std::shared_ptr<MenuNode> find_rid(const MenuNode& in, std::uint32_t rid) {
  for (const auto& item : in.items) {
    if (item->rid == rid) return item;
    if (auto deeper = find_rid(*item, rid)) return deeper;
  }
  return nullptr;
}

// Same walk as find_rid but by page id, so when ids repeat the first in depth-first order wins.
std::shared_ptr<MenuNode> find_id(const MenuNode& in, const std::string& id) {
  for (const auto& item : in.items) {
    if (item->id == id) return item;
    if (auto deeper = find_id(*item, id)) return deeper;
  }
  return nullptr;
}

// Gives the shown menu's [rid, kind], or null when none is set.
Json shown_json(const std::optional<Pages::Shown>& shown) { return shown ? pair_json(*shown->menu) : Json(nullptr); }

// position may equal size, which means after the last item.
Result<std::size_t> position_arg(const Args& args, std::size_t size) {
  auto position = args.count("position");
  if (!position) return fail(position.error());
  if (*position > size) return fail("expected `position` to be at most " + std::to_string(size));
  return static_cast<std::size_t>(*position);
}

// A missing `at` is no error; the pop-up then gets no position.
Result<std::optional<Position>> at_arg(const Args& args) {
  const Json* at = args.member("at");
  if (!at) return std::optional<Position>();
  // {x, y}, or as web-view shells wrap it: {Logical: {x, y}} or {Physical: {x, y}}.
  const Json* xy = at;
  // When both wrappers are present, Physical is read, since it is checked last.
  for (const char* wrap : {"Logical", "Physical"})
    if (at->is_object() && at->contains(wrap)) xy = &(*at)[wrap];
  if (!xy->is_object() || !xy->value("x", Json()).is_number() || !xy->value("y", Json()).is_number())
    return fail("expected the member `at` to be {x, y}, when given");
  // Coordinates are truncated to int: 10.7 becomes 10.
  return std::optional<Position>(Position{static_cast<int>((*xy)["x"].get<double>()), static_cast<int>((*xy)["y"].get<double>())});
}

// The tray icon `rid` of this page.
Result<std::shared_ptr<TrayNode>> tray_of(Core& core, const Invoke& call, const Args& args) {
  auto rid = args.count("rid");
  if (!rid) return fail(rid.error());
  // An rid over UINT32_MAX is reported as not found instead of being narrowed.
  auto tray = *rid <= UINT32_MAX ? core.pages->resources.get<TrayNode>(call.webview_label, static_cast<std::uint32_t>(*rid)) : nullptr;
  if (!tray) return fail("no tray icon with id " + std::to_string(*rid) + " in this page");
  return tray;
}

// Every tray icon of every page, with its rid.
template <class F>
void each_tray(Core& core, F&& f) {
  // Visits trays page by page in window order, passing the window label and the tray.
  for (const Window& w : core.windows.all())
    for (const auto& tray : core.pages->resources.all<TrayNode>(w.label)) f(w.label, tray);
}

Status show_tray(Core& core, TrayNode& tray) {
  // The snapshot is rebuilt on every call, so it shows the menu as it is now; with no menu,
  // nullopt is sent.
  tray.icon.menu = tray.menu ? std::optional<MenuModel>(model_of(*tray.menu)) : std::nullopt;
  return core.backend->show_tray(tray.icon);
}

}  // namespace

// Re-sends every window's menu and every tray that has a menu. A window's own menu wins over the
// app menu, and with neither, nullopt clears the window's menu. Backend statuses are discarded.
void show_menus(Core& core) {
  Pages& pages = *core.pages;
  for (const Window& w : core.windows.all()) {
    auto own = pages.window_menus.find(w.label);
    const Pages::Shown* shown = own != pages.window_menus.end() ? &own->second : pages.app_menu ? &*pages.app_menu : nullptr;
    (void)core.backend->set_window_menu(w, shown ? std::optional<MenuModel>(model_of(*shown->menu)) : std::nullopt);
  }
  each_tray(core, [&](const std::string&, const std::shared_ptr<TrayNode>& tray) {
    // Trays without a menu are skipped, since nothing they show depends on menu state.
    if (tray->menu) (void)show_tray(core, *tray);
  });
}

void forget_page(Core& core, const std::string& view) {
  Pages& pages = *core.pages;
  bool menus_changed = false;
  for (auto it = pages.window_menus.begin(); it != pages.window_menus.end();) {
    // Drops the menus this page set on any window, and any menu set on a window whose label equals
    // the page's.
    if (it->second.view == view || it->first == view) {
      menus_changed = true;
      it = pages.window_menus.erase(it);
    } else {
      ++it;
    }
  }
  if (pages.app_menu && pages.app_menu->view == view) {
    pages.app_menu.reset();
    menus_changed = true;
  }
  // Trays are taken off the backend before the page's resources are forgotten, because this list
  // is read from those resources.
  for (const auto& tray : pages.resources.all<TrayNode>(view)) core.backend->remove_tray(tray->icon.id);
  pages.listeners.forget(view);
  pages.resources.forget(view);
  // Menus are re-sent only when a menu this page set was dropped.
  if (menus_changed) show_menus(core);
}

// Resolves an rid from a backend click. It searches window menus, then the app menu, then trays,
// and last every page's resources, which covers pop-ups; the first hit wins.
void menu_chosen(Core& core, std::uint32_t rid) {
  Pages& pages = *core.pages;
  std::shared_ptr<MenuNode> node;
  auto look = [&](const std::shared_ptr<MenuNode>& menu) {
    // A root is matched by its own rid before its descendants are searched.
    if (!node && menu) node = menu->rid == rid ? menu : find_rid(*menu, rid);
  };
  for (const auto& [window, shown] : pages.window_menus) look(shown.menu);
  if (pages.app_menu) look(pages.app_menu->menu);
  each_tray(core, [&](const std::string&, const std::shared_ptr<TrayNode>& tray) { look(tray->menu); });
  // A pop-up menu is shown once and not kept: its entries are still the page's resources.
  for (const Window& w : core.windows.all())
    for (const auto& menu : pages.resources.all<MenuNode>(w.label))
      if (!node && menu->rid == rid) node = menu;
  // Unknown rids and disabled entries are ignored, with no event.
  if (!node || !node->enabled) return;
  // A check entry toggles before the event, and all menus are re-sent so the new mark shows.
  if (node->kind == Kind::Check) {
    node->checked = !node->checked;
    show_menus(core);
  }
  // The event carries the page's id string, not the rid.
  deliver_event(core, std::nullopt, "menu", Json(node->id));
}

std::optional<InvokeResult> menu_operation(Core& core, const Invoke& call, std::string_view op) {
  Args args(call);
  Pages& pages = *core.pages;
  if (op == "new") {
    // A missing kind is passed as null so kind_of rejects it with the message below.
    auto kind = kind_of(args.member("kind") ? *args.member("kind") : Json());
    if (!kind) return args.invalid("expected the member `kind` to be one of \"Menu\", \"Submenu\", \"MenuItem\", \"Predefined\", \"Check\", \"Icon\"");
    const Json* options = args.member("options");
    auto node = make_node(core, call, *kind, options ? *options : Json::object());
    if (!node) return args.invalid(node.error());
    // Replies [rid, id] so the page gets both its handle and the name that menu events will carry.
    return Json{(*node)->rid, (*node)->id};
  }
  if (op == "create_default") {
    // Each name becomes {item: name}, which items_of turns into a Predefined entry, and the object
    // holding items becomes a Submenu.
    auto submenu = [&](const char* text, std::initializer_list<const char*> items) {
      Json list = Json::array();
      for (const char* item : items) list.push_back(Json{{"item", item}});
      return Json{{"text", text}, {"items", list}};
    };
    // The result is a Menu holding File (Quit) and Edit (Cut, Copy, Paste, a separator, Select
    // All).
    Json options = {{"items", Json::array({submenu("File", {"Quit"}), submenu("Edit", {"Cut", "Copy", "Paste", "Separator", "SelectAll"})})}};
    auto node = make_node(core, call, Kind::Menu, options);
    if (!node) return std::unexpected(node.error());
    return Json{(*node)->rid, (*node)->id};
  }
  // Only macOS has these menus.
  if (op == "set_as_windows_menu_for_nsapp" || op == "set_as_help_menu_for_nsapp") return Json(nullptr);

  // Every op below needs an existing node of the calling page.
  auto node = node_of(core, call, args.member("rid"));
  if (!node) return args.invalid(node.error());
  MenuNode& n = **node;
  // Each mutating op replies through here, so all shown menus and trays are re-sent after a
  // change.
  auto changed = [&](Json reply) -> InvokeResult {
    show_menus(core);
    return reply;
  };
  // Gives an error reply for nodes that cannot hold items, or nullopt to go on.
  auto needs_items = [&]() -> std::optional<InvokeResult> {
    if (holds_items(n)) return std::nullopt;
    return args.invalid("item " + std::to_string(n.rid) + " is not a menu or submenu");
  };

  if (op == "append" || op == "prepend" || op == "insert") {
    if (auto no = needs_items()) return no;
    const Json* list = args.member("items");
    // One item may come alone.
    Json items = list && list->is_array() && !list->empty() && list->at(0).is_array() ? *list
                 : list ? Json::array({*list})
                        : Json();
    // items is read as a list of pairs only when its first element is itself an array; anything
    // else is wrapped, so [5, "MenuItem"] becomes [[5, "MenuItem"]]. A missing member stays null
    // and items_of rejects it.
    auto added = items_of(core, call, items);
    if (!added) return args.invalid(added.error());
    // Every added item is checked for a loop before any is inserted, so a failure leaves n's items
    // unchanged.
    for (const auto& item : *added)
      if (within(*item, n)) return args.invalid("a menu cannot hold itself");
    // prepend inserts at 0, keeping the added items in their given order ahead of the existing
    // ones.
    std::size_t at = op == "append" ? n.items.size() : 0;
    if (op == "insert") {
      auto position = position_arg(args, n.items.size());
      if (!position) return args.invalid(position.error());
      at = *position;
    }
    n.items.insert(n.items.begin() + static_cast<std::ptrdiff_t>(at), added->begin(), added->end());
    return changed(nullptr);
  }
  if (op == "remove") {
    if (auto no = needs_items()) return no;
    auto item = item_ref(core, call, args.member("item") ? *args.member("item") : Json());
    if (!item) return args.invalid(item.error());
    // Compared by pointer and only among direct children, so an entry nested deeper is not found.
    auto it = std::find(n.items.begin(), n.items.end(), *item);
    if (it == n.items.end()) return args.invalid("item " + std::to_string((*item)->rid) + " is not in this menu");
    n.items.erase(it);
    return changed(nullptr);
  }
  if (op == "remove_at") {
    if (auto no = needs_items()) return no;
    auto position = args.count("position");
    if (!position) return args.invalid(position.error());
    // An out-of-range position is no error: it replies null and changes nothing.
    if (*position >= n.items.size()) return Json(nullptr);
    auto removed = n.items[*position];
    n.items.erase(n.items.begin() + static_cast<std::ptrdiff_t>(*position));
    // Replies with the removed item's pair.
    return changed(pair_json(*removed));
  }
  if (op == "items") {
    if (auto no = needs_items()) return no;
    Json all = Json::array();
    for (const auto& item : n.items) all.push_back(pair_json(*item));
    return all;
  }
  if (op == "get") {
    if (auto no = needs_items()) return no;
    auto id = args.text("id");
    if (!id) return args.invalid(id.error());
    // Searches n's descendants by page id; n itself is not compared.
    auto found = find_id(n, *id);
    return found ? pair_json(*found) : Json(nullptr);
  }
  if (op == "popup") {
    if (auto no = needs_items()) return no;
    auto window = target_window(core, args, call, "window");
    if (!window) return std::unexpected(window.error());
    auto at = at_arg(args);
    if (!at) return args.invalid(at.error());
    // The model is sent once and not kept; menu_chosen finds its entries through the page's
    // resources.
    if (auto st = core.backend->popup_menu(*window, model_of(n), *at); !st) return std::unexpected(st.error());
    return Json(nullptr);
  }
  if (op == "set_as_app_menu") {
    if (auto no = needs_items()) return no;
    // The reply is the menu shown before, or null.
    Json previous = shown_json(pages.app_menu);
    // Records the setting page so forget_page drops this menu along with that page.
    pages.app_menu = Pages::Shown{call.webview_label, *node};
    return changed(previous);
  }
  if (op == "set_as_window_menu") {
    if (auto no = needs_items()) return no;
    auto window = target_window(core, args, call, "window");
    if (!window) return std::unexpected(window.error());
    const std::string& name = window->label;
    auto old = pages.window_menus.find(name);
    Json previous = old != pages.window_menus.end() ? pair_json(*old->second.menu) : Json(nullptr);
    // Replaces any earlier menu for the window, and show_menus then prefers it over the app menu.
    pages.window_menus.insert_or_assign(name, Pages::Shown{call.webview_label, *node});
    return changed(previous);
  }

  // Top-level menus and separators have no text, while submenus do.
  const bool has_text = n.kind != Kind::Menu && n.action != "separator";
  if (op == "text") {
    if (!has_text) return args.invalid("item " + std::to_string(n.rid) + " has no text");
    return Json(n.text);
  }
  if (op == "set_text") {
    if (!has_text) return args.invalid("item " + std::to_string(n.rid) + " has no text");
    auto text = args.text("text");
    if (!text) return args.invalid(text.error());
    n.text = *text;
    return changed(nullptr);
  }
  if (op == "is_enabled") return Json(n.enabled);
  if (op == "set_enabled") {
    auto enabled = args.flag("enabled");
    if (!enabled) return args.invalid(enabled.error());
    n.enabled = *enabled;
    return changed(nullptr);
  }
  if (op == "set_accelerator") {
    // Menus and submenus carry no key.
    if (holds_items(n)) return args.invalid("item " + std::to_string(n.rid) + " is a menu and has no key");
    auto text = args.optional_text("accelerator");
    if (!text) return args.invalid(text.error());
    std::string normal;
    // A missing or null accelerator clears it to empty.
    if (*text) {
      auto parsed = accelerator_of(**text);
      if (!parsed) return args.invalid(parsed.error());
      normal = *parsed;
    }
    n.accelerator = normal;
    return changed(nullptr);
  }
  if (op == "is_checked" || op == "set_checked") {
    if (n.kind != Kind::Check) return args.invalid("item " + std::to_string(n.rid) + " is not a check item");
    if (op == "is_checked") return Json(n.checked);
    auto checked = args.flag("checked");
    if (!checked) return args.invalid(checked.error());
    n.checked = *checked;
    return changed(nullptr);
  }
  if (op == "set_icon") {
    if (n.kind != Kind::Icon) return args.invalid("item " + std::to_string(n.rid) + " is not an icon item");
    // A missing or null icon takes the icon away.
    auto image = icon_of(core, call, args.member("icon"));
    if (!image) return args.invalid(image.error());
    n.icon = *image;
    return changed(nullptr);
  }
  // An unknown op gives nullopt, not an error reply.
  return std::nullopt;
}

std::optional<InvokeResult> tray_operation(Core& core, const Invoke& call, std::string_view op) {
  Args args(call);
  Pages& pages = *core.pages;
  // A missing menu gives an empty pointer, which leaves the tray without one; a given menu must be
  // a Menu or Submenu.
  auto menu_arg = [&](const Json* v) -> Result<std::shared_ptr<MenuNode>> {
    if (!v) return std::shared_ptr<MenuNode>();
    auto menu = item_ref(core, call, *v);
    if (!menu) return fail(menu.error());
    if (!holds_items(**menu)) return fail("item " + std::to_string((*menu)->rid) + " is not a menu or submenu");
    return menu;
  };
  if (op == "new") {
    const Json* given = args.member("options");
    const Json options = given && given->is_object() ? *given : Json::object();
    // Copies the call with args replaced by the options, so the Args helpers read option members.
    Invoke inner = call;
    inner.args = options;
    Args opts(inner);
    auto id = opts.optional_text("id");
    auto tooltip = opts.optional_text("tooltip");
    auto title = opts.optional_text("title");
    for (const auto* r : {&id, &tooltip, &title})
      if (!*r) return args.invalid(r->error());
    auto tray = std::make_shared<TrayNode>();
    tray->rid = pages.resources.next_id();
    tray->icon.id = id->value_or("tray-" + std::to_string(tray->rid));
    bool taken = false;
    // Tray ids must be unique across every page, not just the calling one.
    each_tray(core, [&](const std::string&, const std::shared_ptr<TrayNode>& t) { taken |= t->icon.id == tray->icon.id; });
    if (taken) return args.invalid("a tray icon with id `" + tray->icon.id + "` already exists");
    tray->icon.tooltip = tooltip->value_or("");
    tray->icon.title = title->value_or("");
    // Both spellings are accepted and values that are not boolean are ignored; when both are
    // given, showMenuOnLeftClick wins, since it is read last.
    for (const char* key : {"menuOnLeftClick", "showMenuOnLeftClick"})
      if (const Json* v = opts.member(key); v && v->is_boolean()) tray->icon.menu_on_left_click = v->get<bool>();
    auto image = icon_of(core, call, opts.member("icon"));
    if (!image) return args.invalid(image.error());
    tray->icon.icon = *image;
    auto menu = menu_arg(opts.member("menu"));
    if (!menu) return args.invalid(menu.error());
    tray->menu = *menu;
    // The tray is shown before it is registered, so a backend failure leaves no resource behind.
    if (auto st = show_tray(core, *tray); !st) return std::unexpected(st.error());
    pages.resources.add(call.webview_label, Resource(tray));
    return Json{tray->rid, tray->icon.id};
  }
  if (op == "get_by_id" || op == "remove_by_id") {
    auto id = args.text("id");
    if (!id) return args.invalid(id.error());
    // Only the calling page's trays are searched.
    for (const auto& tray : pages.resources.all<TrayNode>(call.webview_label)) {
      if (tray->icon.id != *id) continue;
      if (op == "get_by_id") return Json(tray->rid);
      // The icon comes off the backend by its id before the resource is closed.
      core.backend->remove_tray(tray->icon.id);
      pages.resources.close(call.webview_label, tray->rid);
      return Json(true);
    }
    // Not found gives null for get_by_id and false for remove_by_id.
    return op == "get_by_id" ? Json(nullptr) : Json(false);
  }

  auto tray = tray_of(core, call, args);
  if (!tray) return args.invalid(tray.error());
  // Each setter below changes the stored icon and falls through to one show_tray call that sends
  // the whole icon again.
  TrayIcon& icon = (*tray)->icon;
  if (op == "set_icon") {
    auto image = icon_of(core, call, args.member("icon"));
    if (!image) return args.invalid(image.error());
    icon.icon = *image;
  } else if (op == "set_menu") {
    auto menu = menu_arg(args.member("menu"));
    if (!menu) return args.invalid(menu.error());
    (*tray)->menu = *menu;
  } else if (op == "set_tooltip" || op == "set_title") {
    const char* key = op == "set_tooltip" ? "tooltip" : "title";
    auto text = args.optional_text(key);
    if (!text) return args.invalid(text.error());
    (op == "set_tooltip" ? icon.tooltip : icon.title) = text->value_or("");
  } else if (op == "set_visible") {
    auto visible = args.flag("visible");
    if (!visible) return args.invalid(visible.error());
    icon.visible = *visible;
  } else if (op == "set_menu_on_left_click" || op == "set_show_menu_on_left_click") {
    auto on_left = args.flag("onLeft");
    if (!on_left) return args.invalid(on_left.error());
    icon.menu_on_left_click = *on_left;
  } else if (op == "set_temp_dir_path" || op == "set_icon_as_template") {
    // The icon goes to the tray as pixels, with no file; template icons are macOS's.
    return Json(nullptr);
  } else {
    // An unknown op gives nullopt, and nothing is shown again.
    return std::nullopt;
  }
  // The re-sent icon includes a fresh snapshot of its menu.
  if (auto st = show_tray(core, **tray); !st) return std::unexpected(st.error());
  return Json(nullptr);
}

}  // namespace tessel::detail
