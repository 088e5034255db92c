/*
 * Checks the access rules the configuration builds and the decisions made from them. The first
 * test pins the generated grants: only module operations, each with one local grant for the window
 * "main", plus fixed per-module counts. The decision table runs decide_access over the generated
 * configuration for callers that differ in origin, window, key and whether their page came from
 * the app's own server, and it checks the refusal text. A hand-built rule set then shows how
 * denials, remote patterns and app_permissions change a decision. The last test pins the glob
 * syntax used for window labels.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/access.hpp"
#include "app/config.hpp"

namespace tessel {
namespace {

TEST(Access, GrantedKeysByModule) {
  auto rules = build_access_rules();
  ASSERT_TRUE(rules);
  std::map<std::string, int> per_module;
  for (const auto& [key, grants] : rules->granted) {
    ASSERT_TRUE(is_module_operation(key)) << key;
    // Keys have the form plugin:<module>|<op>, and "plugin:" is seven characters, so
    // "plugin:window|inner_size" is counted under "window".
    per_module[key.substr(7, key.find('|') - 7)]++;
    ASSERT_EQ(grants.size(), 1u) << key;
    const Grant& g = grants[0];
    EXPECT_TRUE(g.local);
    EXPECT_FALSE(g.remote_pattern);
    ASSERT_EQ(g.windows.size(), 1u);
    EXPECT_EQ(g.windows[0].text(), "main");
    EXPECT_TRUE(g.webviews.empty());
    EXPECT_FALSE(g.scope);
  }
  // The per-module counts below add up to this total: 8+4+5+22+8+1+12+4+28 is 92.
  EXPECT_EQ(rules->granted.size(), 92u);
  EXPECT_EQ(per_module, (std::map<std::string, int>{{"app", 8}, {"event", 4}, {"image", 5}, {"menu", 22},
                                                     {"path", 8}, {"resources", 1}, {"tray", 12},
                                                     {"webview", 4}, {"window", 28}}));
  EXPECT_TRUE(rules->denied.empty());
  EXPECT_TRUE(rules->command_scopes.empty());
  EXPECT_TRUE(rules->module_scopes.empty());
  EXPECT_FALSE(rules->app_permissions);
  // The app's own commands are absent from the grants, yet the decision table admits them for
  // local pages in any window, so their admission does not come from this map.
  EXPECT_FALSE(rules->granted.contains("open_login"));
  EXPECT_FALSE(rules->granted.contains("clear_login"));
}

TEST(Access, DecisionTable) {
  auto config = generate_config();
  ASSERT_TRUE(config);
  struct Case {
    const char* origin;  // "" for none
    const char* window;
    const char* key;
    bool allowed;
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
    Caller caller{.window_label = c.window, .webview_label = c.window, .from_own_server = c.own_server};
    // An empty origin leaves caller.origin unset, standing for a request without an Origin header.
    if (*c.origin) caller.origin = *Url::parse(c.origin);
    auto d = decide_access(config->access, config->frontend_url, c.key, caller);
    // The streamed values name the failing case, since one loop runs every case.
    EXPECT_EQ(d.has_value(), c.allowed) << c.origin << " " << c.window << " " << c.key;
    if (!d) {
      // Every refusal carries the same text naming the key, whichever rule refused it.
      EXPECT_EQ(d.error(), std::string("Command ") + c.key + " not allowed by ACL");
    }
  }
}

TEST(Access, DeniedGrantsWinAndRemoteGrantsNeedTheirPattern) {
  auto main = *GlobPattern::parse("main");
  AccessRules rules;
  rules.granted["plugin:app|name"].push_back(Grant{.local = true, .windows = {main}});
  rules.granted["plugin:app|version"].push_back(
      Grant{.local = false, .remote_pattern = *GlobPattern::parse("https://*.example.com*"), .windows = {main}});
  // The grant above covers a local caller in "main", but this denial also matches "main" through
  // "ma*" and wins, so the first decision below is a refusal.
  rules.denied["plugin:app|name"].push_back(Grant{.local = true, .windows = {*GlobPattern::parse("ma*")}});
  auto front = *Url::parse("http://127.0.0.1:3017/");
  Caller local{*Url::parse("http://127.0.0.1:3017/"), "main", "main", true};
  Caller remote{*Url::parse("https://a.example.com/"), "main", "main", true};
  EXPECT_FALSE(decide_access(rules, front, "plugin:app|name", local));
  EXPECT_TRUE(decide_access(rules, front, "plugin:app|version", remote));
  // plugin:app|version has only a remote grant (local is false), so the local page is refused even
  // though its window matches.
  EXPECT_FALSE(decide_access(rules, front, "plugin:app|version", local));
  // With app_permissions set, an app command with no grant of its own, as open_login has none
  // here, is refused even for a local page.
  rules.app_permissions = true;
  EXPECT_FALSE(decide_access(rules, front, "open_login", local));
}

TEST(GlobPattern, MatchesLabels) {
  struct Case {
    const char* pattern;
    const char* label;
    bool match;
  };
  for (auto c : {Case{"main", "main", true}, Case{"main", "main2", false}, Case{"main", "Main", false},
                 Case{"login-*", "login-x", true}, Case{"login-*", "login-", true}, Case{"*", "", true},
                 Case{"l?gin", "login", true}, Case{"[lm]ain", "main", true}, Case{"[!m]ain", "main", false},
                 Case{"[a-c]x", "bx", true}}) {
    // Matching is case-sensitive: `*` matches the empty string, `?` matches one character, and
    // brackets give a set, a `!`-negated set or a range.
    EXPECT_EQ(GlobPattern::parse(c.pattern)->matches(c.label), c.match) << c.pattern << " " << c.label;
  }
  // An unclosed or unopened bracket makes parse fail rather than match literally.
  EXPECT_FALSE(GlobPattern::parse("[abc"));
  EXPECT_FALSE(GlobPattern::parse("a]"));
}

}  // namespace
}  // namespace tessel
