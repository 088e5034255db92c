/*
 * Checks the access rules that build_access_rules produces and the decisions that decide_access
 * makes from them. The first two tests pin down the grant table. Every key in it is a module
 * operation with one local grant, no remote pattern and no scope, covering the windows "main" and
 * "window-[0-9]*", and the full key list is written out. The decision table sends the generated
 * config's rules callers that differ by origin, window label and whether the page came from the
 * app's own server. A hand-built rule set then shows that denials beat grants and that remote
 * grants need their pattern, and glob matching is tested last.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "app/access.hpp"
#include "app/config.hpp"

namespace tessel {
namespace {

TEST(Access, GrantedKeysByModule) {
  auto rules = build_access_rules();
  ASSERT_TRUE(rules);
  std::map<std::string, int> per_module;
  // Each entry maps one command key to the grants that allow it.
  for (const auto& [key, grants] : rules->granted) {
    ASSERT_TRUE(is_module_operation(key)) << key;
    // The module name sits between the 7-character prefix "plugin:" and the '|'. For
    // "plugin:menu|popup", find('|') gives 11, so substr(7, 4) yields "menu".
    per_module[key.substr(7, key.find('|') - 7)]++;
    ASSERT_EQ(grants.size(), 1u) << key;
    const Grant& g = grants[0];
    EXPECT_TRUE(g.local);
    EXPECT_FALSE(g.remote_pattern);
    ASSERT_EQ(g.windows.size(), 2u);
    EXPECT_EQ(g.windows[0].text(), "main");
    // A glob needing one digit after "window-" and then anything, so "window-1" and "window-12"
    // match, while "window-" and "window-x" do not.
    EXPECT_EQ(g.windows[1].text(), "window-[0-9]*");
    EXPECT_TRUE(g.webviews.empty());
    EXPECT_FALSE(g.scope);
  }
  // 92 is the sum of the per-module counts below: 8+4+5+22+8+1+12+4+28.
  EXPECT_EQ(rules->granted.size(), 92u);
  EXPECT_EQ(per_module,
            (std::map<std::string, int>{{"app", 8},
                                        {"event", 4},
                                        {"image", 5},
                                        {"menu", 22},
                                        {"path", 8},
                                        {"resources", 1},
                                        {"tray", 12},
                                        {"webview", 4},
                                        {"window", 28}}));
  // The generated rules have no denials, no scopes and app_permissions off, so only the grant
  // table limits plugin operations.
  EXPECT_TRUE(rules->denied.empty());
  EXPECT_TRUE(rules->command_scopes.empty());
  EXPECT_TRUE(rules->module_scopes.empty());
  EXPECT_FALSE(rules->app_permissions);
  // The app's own commands are not grant keys, yet the decision table allows them for local pages,
  // so they pass by some other route than this table.
  EXPECT_FALSE(rules->granted.contains("open_login"));
  EXPECT_FALSE(rules->granted.contains("clear_login"));
}

// The whole grant table, written out: a key renamed, added or lost shows here by name.
TEST(Access, GrantedKeysAreExactlyThese) {
  const std::set<std::string> expected{
      // app
      "plugin:app|version",
      "plugin:app|name",
      "plugin:app|identifier",
      "plugin:app|bundle_type",
      "plugin:app|shell_version",
      "plugin:app|register_listener",
      "plugin:app|remove_listener",
      "plugin:app|supports_multiple_windows",
      // event
      "plugin:event|listen",
      "plugin:event|unlisten",
      "plugin:event|emit",
      "plugin:event|emit_to",
      // image
      "plugin:image|new",
      "plugin:image|from_bytes",
      "plugin:image|from_path",
      "plugin:image|rgba",
      "plugin:image|size",
      // menu
      "plugin:menu|new",
      "plugin:menu|create_default",
      "plugin:menu|append",
      "plugin:menu|prepend",
      "plugin:menu|insert",
      "plugin:menu|remove",
      "plugin:menu|remove_at",
      "plugin:menu|items",
      "plugin:menu|get",
      "plugin:menu|popup",
      "plugin:menu|set_as_app_menu",
      "plugin:menu|set_as_window_menu",
      "plugin:menu|set_as_windows_menu_for_nsapp",
      "plugin:menu|set_as_help_menu_for_nsapp",
      "plugin:menu|text",
      "plugin:menu|set_text",
      "plugin:menu|is_enabled",
      "plugin:menu|set_enabled",
      "plugin:menu|set_accelerator",
      "plugin:menu|is_checked",
      "plugin:menu|set_checked",
      "plugin:menu|set_icon",
      // path
      "plugin:path|resolve_directory",
      "plugin:path|resolve",
      "plugin:path|normalize",
      "plugin:path|join",
      "plugin:path|dirname",
      "plugin:path|extname",
      "plugin:path|basename",
      "plugin:path|is_absolute",
      // resources
      "plugin:resources|close",
      // tray
      "plugin:tray|new",
      "plugin:tray|get_by_id",
      "plugin:tray|remove_by_id",
      "plugin:tray|set_icon",
      "plugin:tray|set_menu",
      "plugin:tray|set_tooltip",
      "plugin:tray|set_title",
      "plugin:tray|set_visible",
      "plugin:tray|set_temp_dir_path",
      "plugin:tray|set_icon_as_template",
      "plugin:tray|set_menu_on_left_click",
      "plugin:tray|set_show_menu_on_left_click",
      // webview
      "plugin:webview|get_all_webviews",
      "plugin:webview|webview_position",
      "plugin:webview|webview_size",
      "plugin:webview|internal_toggle_devtools",
      // window
      "plugin:window|get_all_windows",
      "plugin:window|scale_factor",
      "plugin:window|inner_position",
      "plugin:window|outer_position",
      "plugin:window|inner_size",
      "plugin:window|outer_size",
      "plugin:window|is_fullscreen",
      "plugin:window|is_minimized",
      "plugin:window|is_maximized",
      "plugin:window|is_focused",
      "plugin:window|is_decorated",
      "plugin:window|is_resizable",
      "plugin:window|is_maximizable",
      "plugin:window|is_minimizable",
      "plugin:window|is_closable",
      "plugin:window|is_visible",
      "plugin:window|is_enabled",
      "plugin:window|is_always_on_top",
      "plugin:window|title",
      "plugin:window|theme",
      "plugin:window|current_monitor",
      "plugin:window|primary_monitor",
      "plugin:window|monitor_from_point",
      "plugin:window|available_monitors",
      "plugin:window|cursor_position",
      "plugin:window|activity_name",
      "plugin:window|scene_identifier",
      "plugin:window|internal_toggle_maximize",
  };
  auto rules = build_access_rules();
  ASSERT_TRUE(rules);
  std::set<std::string> granted;
  // Only the keys are compared here; the contents of each grant are checked by the first test.
  for (const auto& [key, grants] : rules->granted) granted.insert(key);
  // The literal list is counted too: a duplicated string would fold into one set element and show
  // up as a count below 92.
  EXPECT_EQ(expected.size(), 92u);
  EXPECT_EQ(granted, expected);
}

TEST(Access, DecisionTable) {
  auto config = generate_config();
  ASSERT_TRUE(config);
  // Each row gives the caller's origin, its window label, the key asked for and the expected
  // answer.
  struct Case {
    const char* origin;  // "" for none
    const char* window;
    const char* key;
    bool allowed;
    // Defaults to true, so only rows that pass false as a fifth field model another program
    // serving the front-end port.
    bool own_server = true;  // the web view's page came from the app's own server
  };
  const char* local = "http://127.0.0.1:3017";
  for (auto c : {
           // Local pages in the main window: granted operations and the app's commands.
           Case{local, "main", "open_login", true},
           Case{local, "main", "clear_login", true},
           Case{local, "main", "plugin:window|inner_size", true},
           Case{local, "main", "plugin:event|listen", true},
           Case{local, "main", "plugin:app|version", true},
           Case{local, "main", "plugin:window|internal_toggle_maximize", true},
           Case{local, "main", "plugin:window|set_size", false},
           Case{local, "main", "plugin:window|close", false},
           Case{local, "main", "plugin:webview|create_webview_window", false},
           Case{local, "main", "plugin:app|app_hide", false},
           Case{local, "main", "plugin:nosuch|op", false},
           // A name that is no command passes here and is answered by the handler.
           Case{local, "main", "no_such_command", true},
           // Another path of the same origin is the same page as far as rights go.
           Case{"http://127.0.0.1:3017", "main", "open_login", true},
           // The windows the app's pages open: the same rights, and only from the app's pages.
           Case{local, "window-1", "plugin:app|name", true},
           Case{local, "window-12", "plugin:event|listen", true},
           Case{local, "window-1", "open_login", true},
           Case{local, "window-1", "plugin:window|close", false},
           Case{local, "window-", "plugin:app|name", false},
           Case{local, "window-x", "plugin:app|name", false},
           Case{local, "popup-1", "plugin:app|name", false},
           Case{"http://127.0.0.1:3018", "window-1", "plugin:app|name", false},
           Case{local, "window-1", "plugin:app|name", false, false},
           // Other windows: the app's commands only.
           Case{local, "login-tiktok", "open_login", true},
           Case{local, "login-tiktok", "plugin:event|listen", false},
           Case{local, "other", "clear_login", true},
           Case{local, "mainx", "plugin:app|name", false},
           // Remote pages: nothing, in any window.
           Case{"http://localhost:3017", "main", "open_login", false},
           Case{"http://localhost:3017", "main", "plugin:app|name", false},
           Case{"http://127.0.0.1:3018", "main", "clear_login", false},
           Case{"https://127.0.0.1:3017", "main", "clear_login", false},
           Case{"https://www.tiktok.com", "login-tiktok", "open_login", false},
           Case{"https://www.tiktok.com", "login-tiktok", "plugin:window|inner_size", false},
           Case{"https://www.tiktok.com", "main", "no_such_command", false},
           Case{"", "main", "open_login", false},
           Case{"", "main", "plugin:app|name", false},
           // The front-end origin served by something else (a program that took the port).
           Case{local, "main", "open_login", false, false},
           Case{local, "main", "clear_login", false, false},
           Case{local, "main", "plugin:app|name", false, false},
           Case{local, "login-tiktok", "open_login", false, false},
           Case{local, "main", "no_such_command", false, false},
       }) {
    // The window and web view carry the same label in every row, and from_own_server comes
    // straight from the row.
    Caller caller{.window_label = c.window, .webview_label = c.window, .from_own_server = c.own_server};
    // An empty origin leaves caller.origin unset, which models a caller with no origin. Every
    // non-empty origin in the table is assumed to parse.
    if (*c.origin) caller.origin = *Url::parse(c.origin);
    auto d = decide_access(config->access, config->frontend_url, c.key, caller);
    // On failure the row is printed, so the broken case is named.
    EXPECT_EQ(d.has_value(), c.allowed) << c.origin << " " << c.window << " " << c.key;
    if (!d) {
      // Every refusal, whatever its cause, carries the same message built from the key, e.g.
      // "Command plugin:window|close not allowed by ACL".
      EXPECT_EQ(d.error(), std::string("Command ") + c.key + " not allowed by ACL");
    }
  }
}

TEST(Access, DeniedGrantsWinAndRemoteGrantsNeedTheirPattern) {
  // An exact pattern: it matches "main" only, which is why "mainx" is refused in the table above.
  auto main = *GlobPattern::parse("main");
  AccessRules rules;
  rules.granted["plugin:app|name"].push_back(Grant{.local = true, .windows = {main}});
  rules.granted["plugin:app|version"].push_back(
      Grant{.local = false, .remote_pattern = *GlobPattern::parse("https://*.example.com*"), .windows = {main}});
  // "ma*" matches "main", so this denial overlaps the grant for the same key.
  rules.denied["plugin:app|name"].push_back(Grant{.local = true, .windows = {*GlobPattern::parse("ma*")}});
  auto front = *Url::parse("http://127.0.0.1:3017/");
  // Fields in order: origin, window label, web view label, from the app's own server.
  Caller local{*Url::parse("http://127.0.0.1:3017/"), "main", "main", true};
  Caller remote{*Url::parse("https://a.example.com/"), "main", "main", true};
  // Refused even though granted, because a matching denial outweighs the grant.
  EXPECT_FALSE(decide_access(rules, front, "plugin:app|name", local));
  EXPECT_TRUE(decide_access(rules, front, "plugin:app|version", remote));
  // The local caller does not fit the remote-only grant, so nothing allows it.
  EXPECT_FALSE(decide_access(rules, front, "plugin:app|version", local));
  rules.app_permissions = true;
  // With app_permissions on and no entry for open_login in this table, the app command is refused,
  // unlike in the decision table, where app_permissions is off.
  EXPECT_FALSE(decide_access(rules, front, "open_login", local));
}

TEST(GlobPattern, MatchesLabels) {
  struct Case {
    const char* pattern;
    const char* label;
    bool match;
  };
  // These cases fix the glob rules: matching is case-sensitive, '?' is one character, "[...]" is a
  // class, "[!...]" negates it, ranges work, and '*' also matches an empty label.
  for (auto c : {Case{"main", "main", true}, Case{"main", "main2", false}, Case{"main", "Main", false},
                 Case{"login-*", "login-x", true}, Case{"login-*", "login-", true}, Case{"*", "", true},
                 Case{"l?gin", "login", true}, Case{"[lm]ain", "main", true}, Case{"[!m]ain", "main", false},
                 Case{"[a-c]x", "bx", true}}) {
    EXPECT_EQ(GlobPattern::parse(c.pattern)->matches(c.label), c.match) << c.pattern << " " << c.label;
  }
  // An unclosed class fails to parse, and so does a stray ']'.
  EXPECT_FALSE(GlobPattern::parse("[abc"));
  EXPECT_FALSE(GlobPattern::parse("a]"));
}

}  // namespace
}  // namespace tessel
