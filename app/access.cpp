#include "app/access.hpp"

#include <array>

namespace tessel {
namespace {

using namespace std::string_view_literals;

// Queries, listening, and nothing that makes, moves, resizes, shows, hides or closes a window
// or web view: those stay with the native side (login windows open only through open_login).
constexpr std::array APP = {"version"sv, "name"sv, "identifier"sv, "bundle_type"sv, "shell_version"sv,
                            "register_listener"sv, "remove_listener"sv, "supports_multiple_windows"sv};
constexpr std::array EVENT = {"listen"sv, "unlisten"sv, "emit"sv, "emit_to"sv};
constexpr std::array IMAGE = {"new"sv, "from_bytes"sv, "from_path"sv, "rgba"sv, "size"sv};
constexpr std::array MENU = {"new"sv, "create_default"sv, "append"sv, "prepend"sv, "insert"sv, "remove"sv,
                             "remove_at"sv, "items"sv, "get"sv, "popup"sv, "set_as_app_menu"sv,
                             "set_as_window_menu"sv, "set_as_windows_menu_for_nsapp"sv,
                             "set_as_help_menu_for_nsapp"sv, "text"sv, "set_text"sv, "is_enabled"sv,
                             "set_enabled"sv, "set_accelerator"sv, "is_checked"sv, "set_checked"sv, "set_icon"sv};
constexpr std::array PATH = {"resolve_directory"sv, "resolve"sv, "normalize"sv, "join"sv,
                             "dirname"sv, "extname"sv, "basename"sv, "is_absolute"sv};
constexpr std::array RESOURCES = {"close"sv};
constexpr std::array TRAY = {"new"sv, "get_by_id"sv, "remove_by_id"sv, "set_icon"sv, "set_menu"sv, "set_tooltip"sv,
                             "set_title"sv, "set_visible"sv, "set_temp_dir_path"sv, "set_icon_as_template"sv,
                             "set_menu_on_left_click"sv, "set_show_menu_on_left_click"sv};
constexpr std::array WEBVIEW = {"get_all_webviews"sv, "webview_position"sv, "webview_size"sv,
                                "internal_toggle_devtools"sv};
constexpr std::array WINDOW = {
    "get_all_windows"sv, "scale_factor"sv, "inner_position"sv, "outer_position"sv, "inner_size"sv,
    "outer_size"sv, "is_fullscreen"sv, "is_minimized"sv, "is_maximized"sv, "is_focused"sv,
    "is_decorated"sv, "is_resizable"sv, "is_maximizable"sv, "is_minimizable"sv, "is_closable"sv,
    "is_visible"sv, "is_enabled"sv, "is_always_on_top"sv, "title"sv, "theme"sv,
    "current_monitor"sv, "primary_monitor"sv, "monitor_from_point"sv, "available_monitors"sv,
    "cursor_position"sv, "activity_name"sv, "scene_identifier"sv, "internal_toggle_maximize"sv};

constexpr std::array<ModuleOperations, 9> MODULES = {{
    {"app", APP}, {"event", EVENT}, {"image", IMAGE}, {"menu", MENU}, {"path", PATH},
    {"resources", RESOURCES}, {"tray", TRAY}, {"webview", WEBVIEW}, {"window", WINDOW},
}};

}  // namespace

std::span<const ModuleOperations> granted_module_operations() { return MODULES; }

Result<AccessRules> build_access_rules() {
  AccessRules rules;
  for (const auto& [module, operations] : MODULES) {
    for (auto op : operations) {
      // Parsed per grant, once, here: a pattern that does not parse is a broken build.
      auto main = GlobPattern::parse("main");
      if (!main) return fail(main.error());
      rules.granted[module_key(module, op)].push_back(Grant{.local = true, .windows = {*main}});
    }
  }
  return rules;
}

}  // namespace tessel
