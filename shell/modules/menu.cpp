// The menu module: menus are resources of the page that made them, shown by the backend from a
// snapshot taken whenever they change. Which menus are shown (by window, and the application's)
// is the module's own state, in the application's managed state.
#include <algorithm>
#include <array>
#include <cctype>
#include <map>

#include "shell/modules/menu_model.hpp"
#include "shell/modules/modules.hpp"

namespace tessel {
namespace {

using Kind = MenuNode::Kind;

// clang-format off
constexpr std::array<std::pair<Kind, std::string_view>, 6> KINDS = {{
    {Kind::Menu, "Menu"}, {Kind::Submenu, "Submenu"}, {Kind::MenuItem, "MenuItem"},
    {Kind::Predefined, "Predefined"}, {Kind::Check, "Check"}, {Kind::Icon, "Icon"},
}};
// clang-format on

std::string_view kind_name(Kind kind) {
  for (const auto& [k, name] : KINDS)
    if (k == kind) return name;
  return "MenuItem";
}

std::optional<Kind> kind_of(const Json* v) {
  if (!v || !v->is_string()) return std::nullopt;
  for (const auto& [k, name] : KINDS)
    if (name == v->get<std::string>()) return k;
  return std::nullopt;
}

// [rid, kind], as the pages name an item.
Json pair_json(const MenuNode& n) { return Json{n.rid, kind_name(n.kind)}; }

// The predefined entries: what they do, their text and their key.
struct Predefined {
  std::string_view name, action, text, accelerator;
};
constexpr std::array<Predefined, 6> PREDEFINED = {{
    {"Cut", "cut", "Cut", "Ctrl+X"},
    {"Copy", "copy", "Copy", "Ctrl+C"},
    {"Paste", "paste", "Paste", "Ctrl+V"},
    {"SelectAll", "select-all", "Select All", "Ctrl+A"},
    {"Quit", "quit", "Quit", "Ctrl+Q"},
    {"Separator", "separator", "", ""},
}};

std::string lowercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The key of an accelerator, lowercase, as MenuEntry names it; none for what names no key.
std::optional<std::string> key_of(const std::string& lower) {
  // clang-format off
  static const std::array<std::pair<std::string_view, std::string_view>, 22> KEYS = {{
      {"space", "Space"}, {"tab", "Tab"}, {"enter", "Enter"}, {"return", "Enter"}, {"escape", "Escape"},
      {"esc", "Escape"}, {"backspace", "Backspace"}, {"delete", "Delete"}, {"insert", "Insert"}, {"home", "Home"},
      {"end", "End"}, {"pageup", "PageUp"}, {"pagedown", "PageDown"}, {"up", "Up"}, {"down", "Down"},
      {"left", "Left"}, {"right", "Right"}, {"plus", "Plus"}, {"minus", "Minus"}, {"equal", "Equal"},
      {"comma", "Comma"}, {"period", "Period"},
  }};
  // clang-format on
  if (lower.size() == 1 && std::isalnum(static_cast<unsigned char>(lower[0])))
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(lower[0]))));
  if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f' &&
      std::all_of(lower.begin() + 1, lower.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
      std::stoi(lower.substr(1)) >= 1 && std::stoi(lower.substr(1)) <= 24)
    return "F" + lower.substr(1);
  auto k = std::find_if(KEYS.begin(), KEYS.end(), [&](auto& p) { return p.first == lower; });
  if (k == KEYS.end()) return std::nullopt;
  return std::string(k->second);
}

// Keys that neither type nor move about a field or a page: function keys, Insert, Delete, Home,
// End, PageUp and PageDown. With Shift too, they need no other modifier.
bool types_nothing(const std::string& key) {
  static constexpr std::string_view ALONE[] = {"Insert", "Delete", "Home", "End", "PageUp", "PageDown"};
  return (key.size() >= 2 && key[0] == 'F') || std::find(std::begin(ALONE), std::end(ALONE), key) != std::end(ALONE);
}

// "CmdOrCtrl+Shift+s" as "Ctrl+Shift+S"; an error for what names no key, or for a key that types
// with no modifier to make it a command.
Result<std::string> accelerator_of(std::string_view text) {
  // clang-format off
  static const std::array<std::pair<std::string_view, std::string_view>, 11> MODIFIERS = {{
      {"cmdorctrl", "Ctrl"}, {"commandorcontrol", "Ctrl"}, {"ctrl", "Ctrl"}, {"control", "Ctrl"},
      {"cmd", "Super"}, {"command", "Super"}, {"super", "Super"}, {"meta", "Super"},
      {"shift", "Shift"}, {"alt", "Alt"}, {"option", "Alt"},
  }};
  // clang-format on
  auto bad = [&] {
    return fail("expected an accelerator such as \"CmdOrCtrl+Shift+S\", not \"" + std::string(text) + "\"");
  };
  std::vector<std::string_view> modifiers;
  std::string_view rest = text;
  for (auto plus = rest.find('+'); plus != std::string_view::npos; plus = rest.find('+')) {
    const std::string lower = lowercase(std::string(rest.substr(0, plus)));
    auto m = std::find_if(MODIFIERS.begin(), MODIFIERS.end(), [&](auto& p) { return p.first == lower; });
    if (m == MODIFIERS.end()) return bad();
    if (std::find(modifiers.begin(), modifiers.end(), m->second) == modifiers.end()) modifiers.push_back(m->second);
    rest.remove_prefix(plus + 1);
  }
  auto key = key_of(lowercase(std::string(rest)));
  if (!key) return bad();
  // A menu's keys are taken before the page's; a key that types would be taken from every field.
  const bool commanding = std::any_of(modifiers.begin(), modifiers.end(), [](auto m) { return m != "Shift"; });
  if (!commanding && !types_nothing(*key))
    return fail("the accelerator \"" + std::string(text) +
                "\" needs Ctrl, Alt or Super, or Shift with a key that types nothing");
  std::string out;
  for (std::string_view order : {"Ctrl", "Shift", "Alt", "Super"})
    if (std::find(modifiers.begin(), modifiers.end(), order) != modifiers.end()) out += std::string(order) + "+";
  return out + *key;
}

// Levels and entries of the tree below `n`, `n` counted; trees are bounded, so is the recursion.
std::size_t height(const MenuNode& n) {
  std::size_t deepest = 0;
  for (const auto& item : n.items) deepest = std::max(deepest, height(*item));
  return deepest + 1;
}
std::size_t entries(const MenuNode& n) {
  std::size_t all = 1;
  for (const auto& item : n.items) all += entries(*item);
  return all;
}

// Why `menu` may not take `added`: an entry already in a menu (or twice in `added`), the menu
// itself or one that holds it, or a tree past its bounds.
Status may_hold(const MenuNode& menu, const std::vector<std::shared_ptr<MenuNode>>& added) {
  std::size_t depth = 1, total = 0;
  const MenuNode* top = &menu;
  for (auto up = menu.parent.lock(); up; up = up->parent.lock(), ++depth) {
    if (std::any_of(added.begin(), added.end(), [&](const auto& a) { return a == up; }))
      return fail("a menu cannot hold itself");
    top = up.get();
  }
  for (std::size_t i = 0; i < added.size(); ++i) {
    const MenuNode& item = *added[i];
    if (&item == &menu) return fail("a menu cannot hold itself");
    if (!item.parent.expired() || std::find(added.begin(), added.begin() + i, added[i]) != added.begin() + i)
      return fail("item " + std::to_string(item.rid) + " is in another menu: remove it from there first");
    if (depth + height(item) > MAX_MENU_DEPTH)
      return fail("a menu may nest at most " + std::to_string(MAX_MENU_DEPTH) + " levels");
    total += entries(item);
  }
  if (entries(*top) + total > MAX_MENU_ENTRIES)
    return fail("a menu may hold at most " + std::to_string(MAX_MENU_ENTRIES) + " entries in all");
  return {};
}

void adopt(const std::shared_ptr<MenuNode>& menu, const std::vector<std::shared_ptr<MenuNode>>& added, std::size_t at) {
  for (const auto& item : added) item->parent = menu;
  menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
}

// A node from options: {id, text, enabled, accelerator, checked, icon, item, items}.
Result<std::shared_ptr<MenuNode>> make_node(const ModuleHost& host, const Invoke& call, Kind kind, const Json& options);

Result<std::vector<std::shared_ptr<MenuNode>>> items_of(const ModuleHost& host, const Invoke& call, const Json& list) {
  if (!list.is_array()) return fail("expected the member `items` to be a list");
  std::vector<std::shared_ptr<MenuNode>> out;
  for (const Json& v : list) {
    // New entries described in place, their kind from what they have; others by reference.
    const bool in_place = v.is_object() && !v.contains("rid");
    const Kind kind = v.contains("items")     ? Kind::Submenu
                      : v.contains("item")    ? Kind::Predefined
                      : v.contains("checked") ? Kind::Check
                      : v.contains("icon")    ? Kind::Icon
                                              : Kind::MenuItem;
    TRY(node, in_place ? make_node(host, call, kind, v) : item_ref(host, call, v));
    out.push_back(*node);
  }
  return out;
}

// What a predefined entry named by `item` does, its text and its key.
Result<Predefined> predefined_of(const Json* item) {
  auto found = std::find_if(PREDEFINED.begin(), PREDEFINED.end(), [&](const Predefined& p) {
    return item && item->is_string() && item->get<std::string>() == p.name;
  });
  if (found == PREDEFINED.end())
    return fail(
        "expected the member `item` to be one of \"Cut\", \"Copy\", \"Paste\", \"SelectAll\", \"Quit\", \"Separator\"");
  return *found;
}

// Entries described in place nest no deeper than the call's arguments may.
Result<std::shared_ptr<MenuNode>> make_node(const ModuleHost& host, const Invoke& call, Kind kind,
                                            const Json& options) {
  const Args opts(call, options);
  TRY(id, opts.optional_text("id"));
  TRY(text, opts.optional_text("text"));
  TRY(accelerator, opts.optional_text("accelerator"));
  TRY(enabled, opts.optional_flag("enabled", true));
  TRY(checked, opts.optional_flag("checked", false));
  auto node = std::make_shared<MenuNode>();
  node->kind = kind;
  node->text = text->value_or("");
  node->enabled = *enabled;
  node->checked = kind == Kind::Check && *checked;
  if (*accelerator) {
    TRY(normal, accelerator_of(**accelerator));
    node->accelerator = *normal;
  }
  if (kind == Kind::Predefined) {
    TRY(predefined, predefined_of(opts.member("item")));
    node->action = predefined->action;
    if (!*text) node->text = predefined->text;
    if (!*accelerator) node->accelerator = predefined->accelerator;
  }
  if (kind == Kind::Icon) {
    TRY(icon, icon_of(host, call, opts.member("icon")));
    node->icon = *icon;
  }
  // `items: null` is refused as no list, unlike the other members' null.
  if (holds_items(*node) && options.is_object() && options.contains("items")) {
    TRY(items, items_of(host, call, options["items"]));
    if (auto st = may_hold(*node, *items); !st) return fail(st.error());
    adopt(node, *items, 0);
  }
  node->rid = host.resources.next_id();
  node->id = id->value_or("item-" + std::to_string(node->rid));
  host.resources.add(call.webview_label, node);
  return node;
}

template <class Matches>
std::shared_ptr<MenuNode> find_in(const MenuNode& in, const Matches& matches) {
  for (const auto& item : in.items) {
    if (matches(*item)) return item;
    if (auto deeper = find_in(*item, matches)) return deeper;
  }
  return nullptr;
}

// The menus shown: by window, and the application's (every window without one of its own),
// with the web view whose page made them.
struct ShownMenus {
  struct Shown {
    std::string view;
    std::shared_ptr<MenuNode> menu;
  };
  std::map<std::string, Shown> by_window;
  std::optional<Shown> app;
};

ShownMenus& shown_menus(const ModuleHost& host) {
  host.app.manage<ShownMenus>();
  return *host.app.state<ShownMenus>();
}

// Shows every menu and tray icon as the pages have them now.
void show_menus(const ModuleHost& host) {
  ShownMenus& shown = shown_menus(host);
  for (const Window& w : host.windows.all()) {
    auto own = shown.by_window.find(w.label);
    const ShownMenus::Shown* menu = own != shown.by_window.end() ? &own->second : shown.app ? &*shown.app : nullptr;
    (void)host.backend.set_window_menu(w, menu ? std::optional<MenuModel>(model_of(*menu->menu)) : std::nullopt);
  }
  for (const auto& tray : all_trays(host))
    if (tray->menu) (void)show_tray(host, *tray);
}

InvokeResult shown_again(const ModuleHost& host, Json reply) {
  show_menus(host);
  return reply;
}

// Which nodes an operation is for, and what it says of another.
struct NodeFit {
  bool (*fits)(const MenuNode&);
  const char* unfit;
};
constexpr NodeFit ANY_NODE{[](const MenuNode&) { return true; }, ""};
constexpr NodeFit MENU{holds_items, "is not a menu or submenu"};
constexpr NodeFit WITH_TEXT{[](const MenuNode& n) { return n.kind != Kind::Menu && n.action != "separator"; },
                            "has no text"};
constexpr NodeFit WITH_KEY{[](const MenuNode& n) { return !holds_items(n); }, "is a menu and has no key"};
constexpr NodeFit CHECK{[](const MenuNode& n) { return n.kind == Kind::Check; }, "is not a check item"};
constexpr NodeFit ICON{[](const MenuNode& n) { return n.kind == Kind::Icon; }, "is not an icon item"};

// The calling page's menu node `rid`, when it fits; else why not.
Result<std::shared_ptr<MenuNode>> called_node(const ModuleHost& host, const Invoke& call, const NodeFit& fit) {
  TRY(node, node_of(host, call, Args(call).member("rid")));
  if (!fit.fits(**node)) return fail("item " + std::to_string((*node)->rid) + " " + fit.unfit);
  return node;
}

Result<std::shared_ptr<MenuNode>> called_menu(const ModuleHost& host, const Invoke& call) {
  return called_node(host, call, MENU);
}

Json rid_and_id(const MenuNode& n) { return Json{n.rid, n.id}; }

InvokeResult new_node(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  auto kind = kind_of(args.member("kind"));
  if (!kind)
    return args.invalid(
        "expected the member `kind` to be one of \"Menu\", \"Submenu\", \"MenuItem\", \"Predefined\", \"Check\", \"Icon\"");
  const Json* options = args.member("options");
  TRY_ARG(node, make_node(host, call, *kind, options ? *options : Json::object()));
  return rid_and_id(**node);
}

InvokeResult create_default(const ModuleHost& host, const Invoke& call) {
  auto submenu = [&](const char* text, std::initializer_list<const char*> items) {
    Json list = Json::array();
    for (const char* item : items) list.push_back(Json{{"item", item}});
    return Json{{"text", text}, {"items", list}};
  };
  Json options = {{"items", Json::array({submenu("File", {"Quit"}),
                                         submenu("Edit", {"Cut", "Copy", "Paste", "Separator", "SelectAll"})})}};
  TRY(node, make_node(host, call, Kind::Menu, options));
  return rid_and_id(**node);
}

// Only macOS has these menus.
InvokeResult macos_only(const ModuleHost&, const Invoke&) { return Json(nullptr); }

enum class Where { Start, End, Position };

// The items the call names, into the menu `rid`.
template <Where where>
InvokeResult add_items(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(menu, called_menu(host, call));
  MenuNode& n = **menu;
  const Json* list = args.member("items");
  // One item may come alone.
  Json items = list && list->is_array() && !list->empty() && list->at(0).is_array() ? *list
               : list                                                               ? Json::array({*list})
                                                                                    : Json();
  TRY_ARG(added, items_of(host, call, items));
  if (auto st = may_hold(n, *added); !st) return args.invalid(st.error());
  std::size_t at = where == Where::End ? n.items.size() : 0;
  if (where == Where::Position) {
    TRY_ARG(position, args.count("position"));
    if (*position > n.items.size())
      return args.invalid("expected `position` to be at most " + std::to_string(n.items.size()));
    at = static_cast<std::size_t>(*position);
  }
  adopt(*menu, *added, at);
  return shown_again(host, nullptr);
}

InvokeResult remove_item(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(menu, called_menu(host, call));
  TRY_ARG(item, item_ref(host, call, args.value("item")));
  auto it = std::find((*menu)->items.begin(), (*menu)->items.end(), *item);
  if (it == (*menu)->items.end()) return args.invalid("item " + std::to_string((*item)->rid) + " is not in this menu");
  (*menu)->items.erase(it);
  (*item)->parent.reset();
  return shown_again(host, nullptr);
}

InvokeResult remove_at(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(menu, called_menu(host, call));
  TRY_ARG(position, args.count("position"));
  auto& items = (*menu)->items;
  if (*position >= items.size()) return Json(nullptr);
  auto removed = items[*position];
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(*position));
  removed->parent.reset();
  return shown_again(host, pair_json(*removed));
}

InvokeResult items(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(menu, called_menu(host, call));
  Json all = Json::array();
  for (const auto& item : (*menu)->items) all.push_back(pair_json(*item));
  return all;
}

InvokeResult get(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(menu, called_menu(host, call));
  TRY_ARG(id, args.text("id"));
  auto found = find_in(**menu, [&](const MenuNode& n) { return n.id == *id; });
  return found ? pair_json(*found) : Json(nullptr);
}

// {x, y}, or as web-view shells wrap it: {Logical: {x, y}} or {Physical: {x, y}}.
Result<std::optional<Position>> at_arg(const Args& args) {
  const Json* at = args.member("at");
  if (!at) return std::optional<Position>();
  const Json* xy = at;
  for (const char* wrap : {"Logical", "Physical"})
    if (at->is_object() && at->contains(wrap)) xy = &(*at)[wrap];
  if (!xy->is_object() || !xy->value("x", Json()).is_number() || !xy->value("y", Json()).is_number())
    return fail("expected the member `at` to be {x, y}, when given");
  return std::optional<Position>(Position{static_cast<int>((*xy)["x"].get<double>()),
                                          static_cast<int>((*xy)["y"].get<double>())});
}

InvokeResult popup(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(menu, called_menu(host, call));
  TRY(window, target_window(host, args, call, "window"));
  TRY_ARG(at, at_arg(args));
  if (auto st = host.backend.popup_menu(*window, model_of(**menu), *at); !st) return std::unexpected(st.error());
  return Json(nullptr);
}

Json shown_json(const std::optional<ShownMenus::Shown>& shown) {
  return shown ? pair_json(*shown->menu) : Json(nullptr);
}

InvokeResult set_as_app_menu(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(menu, called_menu(host, call));
  ShownMenus& shown = shown_menus(host);
  Json previous = shown_json(shown.app);
  shown.app = ShownMenus::Shown{call.webview_label, *menu};
  return shown_again(host, previous);
}

InvokeResult set_as_window_menu(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(menu, called_menu(host, call));
  TRY(window, target_window(host, args, call, "window"));
  // The window may take no menu at all (a sign-in site's).
  if (auto st = host.backend.set_window_menu(*window, model_of(**menu)); !st) return std::unexpected(st.error());
  ShownMenus& shown = shown_menus(host);
  auto old = shown.by_window.find(window->label);
  Json previous = old != shown.by_window.end() ? pair_json(*old->second.menu) : Json(nullptr);
  shown.by_window.insert_or_assign(window->label, ShownMenus::Shown{call.webview_label, *menu});
  return shown_again(host, previous);
}

// An operation that replies with the member `field` of the calling page's node `rid`.
template <auto field, const NodeFit& fit>
InvokeResult member_of(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(node, called_node(host, call, fit));
  return Json((**node).*field);
}

// An operation that sets the member `field` of the calling page's node `rid` from the argument
// `key`, as `read` reads it.
template <auto field, const NodeFit& fit, const char* key, auto read>
InvokeResult set_member(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(node, called_node(host, call, fit));
  TRY_ARG(value, (args.*read)(key));
  (**node).*field = *value;
  return shown_again(host, nullptr);
}

InvokeResult set_accelerator(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(node, called_node(host, call, WITH_KEY));
  TRY_ARG(text, args.optional_text("accelerator"));
  std::string normal;
  if (*text) {
    TRY_ARG(parsed, accelerator_of(**text));
    normal = *parsed;
  }
  (*node)->accelerator = normal;
  return shown_again(host, nullptr);
}

InvokeResult set_icon(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(node, called_node(host, call, ICON));
  TRY_ARG(image, icon_of(host, call, args.member("icon")));
  (*node)->icon = *image;
  return shown_again(host, nullptr);
}

// A page gone takes the menus it set with it.
void forget_menus(const ModuleHost& host, const std::string& view, const PageResources&) {
  ShownMenus& shown = shown_menus(host);
  bool changed = std::erase_if(shown.by_window,
                               [&](const auto& entry) { return entry.second.view == view || entry.first == view; }) > 0;
  if (shown.app && shown.app->view == view) {
    shown.app.reset();
    changed = true;
  }
  if (changed) show_menus(host);
}

// The application's menu is every window's that has none of its own.
void show_app_menu(const ModuleHost& host, const Window&) {
  if (shown_menus(host).app) show_menus(host);
}

// The entry `rid` of a menu shown anywhere, or of a pop-up menu, which is shown once and not
// kept: its entries are still the page's resources.
std::shared_ptr<MenuNode> shown_entry(const ModuleHost& host, std::uint32_t rid) {
  const ShownMenus& shown = shown_menus(host);
  std::vector<std::shared_ptr<MenuNode>> menus;
  for (const auto& [window, menu] : shown.by_window) menus.push_back(menu.menu);
  if (shown.app) menus.push_back(shown.app->menu);
  for (const auto& tray : all_trays(host)) menus.push_back(tray->menu);
  for (const auto& menu : menus) {
    if (!menu) continue;
    if (menu->rid == rid) return menu;
    if (auto found = find_in(*menu, [&](const MenuNode& n) { return n.rid == rid; })) return found;
  }
  for (const Window& w : host.windows.all())
    for (const auto& menu : host.resources.all<MenuNode>(w.label))
      if (menu->rid == rid) return menu;
  return nullptr;
}

void choose(const ModuleHost& host, std::uint32_t rid) {
  auto node = shown_entry(host, rid);
  if (!node || !node->enabled) return;
  if (node->kind == Kind::Check) {
    node->checked = !node->checked;
    show_menus(host);
  }
  (void)host.emit(std::nullopt, "menu", Json(node->id));
}

constexpr char TEXT[] = "text", ENABLED[] = "enabled", CHECKED[] = "checked";

constexpr Operation OPERATIONS[] = {
    {"new", new_node},
    {"create_default", create_default},
    {"append", add_items<Where::End>},
    {"prepend", add_items<Where::Start>},
    {"insert", add_items<Where::Position>},
    {"remove", remove_item},
    {"remove_at", remove_at},
    {"items", items},
    {"get", get},
    {"popup", popup},
    {"set_as_app_menu", set_as_app_menu},
    {"set_as_window_menu", set_as_window_menu},
    {"set_as_windows_menu_for_nsapp", macos_only},
    {"set_as_help_menu_for_nsapp", macos_only},
    {"text", member_of<&MenuNode::text, WITH_TEXT>},
    {"set_text", set_member<&MenuNode::text, WITH_TEXT, TEXT, &Args::text>},
    {"is_enabled", member_of<&MenuNode::enabled, ANY_NODE>},
    {"set_enabled", set_member<&MenuNode::enabled, ANY_NODE, ENABLED, &Args::flag>},
    {"set_accelerator", set_accelerator},
    {"is_checked", member_of<&MenuNode::checked, CHECK>},
    {"set_checked", set_member<&MenuNode::checked, CHECK, CHECKED, &Args::flag>},
    {"set_icon", set_icon},
};

}  // namespace

constinit const Module MENU_MODULE{
    .name = "menu",
    .operations = OPERATIONS,
    .page_gone = forget_menus,
    .window_built = show_app_menu,
    .menu_chosen = choose,
};

}  // namespace tessel
