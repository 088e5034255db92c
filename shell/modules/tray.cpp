// The tray module: tray icons are resources of the page that made them, each with the menu it
// shows; a click on one is the "tray" event.
#include "shell/modules/menu_model.hpp"
#include "shell/modules/modules.hpp"

namespace tessel {
namespace {

// The menu named by `v`, which must hold items; none for a menu left out.
Result<std::shared_ptr<MenuNode>> menu_arg(const ModuleHost& host, const Invoke& call, const Json* v) {
  if (!v) return std::shared_ptr<MenuNode>();
  TRY(menu, item_ref(host, call, *v));
  if (!holds_items(**menu)) return fail("item " + std::to_string((*menu)->rid) + " is not a menu or submenu");
  return menu;
}

// A new icon from options: {id, tooltip, title, menuOnLeftClick, icon, menu}.
Result<std::shared_ptr<TrayNode>> make_tray(const ModuleHost& host, const Invoke& call, const Json& options) {
  const Args opts(call, options);
  TRY(id, opts.optional_text("id"));
  TRY(tooltip, opts.optional_text("tooltip"));
  TRY(title, opts.optional_text("title"));
  auto tray = std::make_shared<TrayNode>();
  tray->rid = host.resources.next_id();
  tray->icon.id = id->value_or("tray-" + std::to_string(tray->rid));
  for (const auto& other : all_trays(host))
    if (other->icon.id == tray->icon.id) return fail("a tray icon with id `" + tray->icon.id + "` already exists");
  tray->icon.tooltip = tooltip->value_or("");
  tray->icon.title = title->value_or("");
  for (const char* key : {"menuOnLeftClick", "showMenuOnLeftClick"})
    if (const Json* v = opts.member(key); v && v->is_boolean()) tray->icon.menu_on_left_click = v->get<bool>();
  TRY(image, icon_of(host, call, opts.member("icon")));
  tray->icon.icon = *image;
  TRY(menu, menu_arg(host, call, opts.member("menu")));
  tray->menu = *menu;
  return tray;
}

InvokeResult new_tray(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  const Json* given = args.member("options");
  TRY_ARG(tray, make_tray(host, call, given && given->is_object() ? *given : Json::object()));
  if (auto st = show_tray(host, **tray); !st) return std::unexpected(st.error());
  host.resources.add(call.webview_label, *tray);
  return Json{(*tray)->rid, (*tray)->icon.id};
}

// The calling page's icon with the id the call gives; none when it has no such icon.
Result<std::shared_ptr<TrayNode>> tray_by_id(const ModuleHost& host, const Invoke& call) {
  TRY(id, Args(call).text("id"));
  for (auto& tray : host.resources.all<TrayNode>(call.webview_label))
    if (tray->icon.id == *id) return tray;
  return std::shared_ptr<TrayNode>();
}

InvokeResult get_by_id(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(tray, tray_by_id(host, call));
  return *tray ? Json((*tray)->rid) : Json(nullptr);
}

InvokeResult remove_by_id(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(tray, tray_by_id(host, call));
  if (!*tray) return Json(false);
  host.backend.remove_tray((*tray)->icon.id);
  host.resources.close(call.webview_label, (*tray)->rid);
  return Json(true);
}

// The calling page's icon `rid`.
Result<std::shared_ptr<TrayNode>> called_tray(const ModuleHost& host, const Invoke& call, const Args& args) {
  TRY(rid, args.count("rid"));
  auto tray = page_resource<TrayNode>(host, call, *rid);
  if (!tray) return fail("no tray icon with id " + std::to_string(*rid) + " in this page");
  return tray;
}

// An operation that changes the calling page's icon `rid`, which is shown again.
template <Status (*change)(const ModuleHost&, const Args&, TrayNode&)>
InvokeResult changing(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(tray, called_tray(host, call, args));
  if (auto st = change(host, args, **tray); !st) return std::unexpected(st.error());
  if (auto st = show_tray(host, **tray); !st) return std::unexpected(st.error());
  return Json(nullptr);
}

Status set_icon(const ModuleHost& host, const Args& args, TrayNode& tray) {
  TRY_ARG(image, icon_of(host, args.call(), args.member("icon")));
  tray.icon.icon = *image;
  return {};
}

Status set_menu(const ModuleHost& host, const Args& args, TrayNode& tray) {
  TRY_ARG(menu, menu_arg(host, args.call(), args.member("menu")));
  tray.menu = *menu;
  return {};
}

template <std::string TrayIcon::*text, const char* key>
Status set_text(const ModuleHost&, const Args& args, TrayNode& tray) {
  TRY_ARG(given, args.optional_text(key));
  tray.icon.*text = given->value_or("");
  return {};
}

template <bool TrayIcon::*flag, const char* key>
Status set_flag(const ModuleHost&, const Args& args, TrayNode& tray) {
  TRY_ARG(given, args.flag(key));
  tray.icon.*flag = *given;
  return {};
}

// The icon goes to the tray as pixels, with no file; template icons are macOS's.
InvokeResult no_file(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(tray, called_tray(host, call, args));
  return Json(nullptr);
}

constexpr char TOOLTIP[] = "tooltip", TITLE[] = "title", VISIBLE[] = "visible", ON_LEFT[] = "onLeft";

constexpr Operation OPERATIONS[] = {
    {"new", new_tray},
    {"get_by_id", get_by_id},
    {"remove_by_id", remove_by_id},
    {"set_icon", changing<set_icon>},
    {"set_menu", changing<set_menu>},
    {"set_tooltip", changing<set_text<&TrayIcon::tooltip, TOOLTIP>>},
    {"set_title", changing<set_text<&TrayIcon::title, TITLE>>},
    {"set_visible", changing<set_flag<&TrayIcon::visible, VISIBLE>>},
    {"set_temp_dir_path", no_file},
    {"set_icon_as_template", no_file},
    {"set_menu_on_left_click", changing<set_flag<&TrayIcon::menu_on_left_click, ON_LEFT>>},
    {"set_show_menu_on_left_click", changing<set_flag<&TrayIcon::menu_on_left_click, ON_LEFT>>},
};

// A page gone takes its icons off the tray.
void remove_trays(const ModuleHost& host, const std::string&, const PageResources& dropped) {
  for (const auto& tray : dropped.all<TrayNode>()) host.backend.remove_tray(tray->icon.id);
}

void clicked(const ModuleHost& host, const TrayClick& click) {
  (void)host.emit(std::nullopt, "tray",
                  Json{{"id", click.id},
                       {"type", "Click"},
                       {"button", click.button},
                       {"position", {{"x", click.position.x}, {"y", click.position.y}}}});
}

}  // namespace

constinit const Module TRAY_MODULE{
    .name = "tray",
    .operations = OPERATIONS,
    .page_gone = remove_trays,
    .tray_clicked = clicked,
};

}  // namespace tessel
