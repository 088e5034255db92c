// The menu and tray modules: what the pages build, what the platform is asked to
// show, and what goes with the page.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "builtin_app.hpp"

namespace tessel {
namespace {

// Records what it is asked to show.
class ShowingBackend : public testing::FakeBackend {
 public:
  // Keeps the menu shown for each window label; no menu removes that window's bar.
  Status set_window_menu(const Window& w, const std::optional<MenuModel>& menu) override {
    if (menu) bars[w.label] = *menu;
    else bars.erase(w.label);
    return {};
  }
  Status popup_menu(const Window&, const MenuModel& menu, std::optional<Position> at) override {
    popups.emplace_back(menu, at);
    return {};
  }
  // Fails while host is false, to stand for a desktop with no tray.
  Status show_tray(const TrayIcon& icon) override {
    if (!host) return fail("no tray on this desktop");
    trays[icon.id] = icon;
    return {};
  }
  void remove_tray(const std::string& id) override { trays.erase(id); }

  bool host = true;
  std::map<std::string, MenuModel> bars;
  std::vector<std::pair<MenuModel, std::optional<Position>>> popups;
  std::map<std::string, TrayIcon> trays;
};

// Every test runs with the built-in modules and the windows "main" and "login-x". main listens for
// the "menu" event with handler 1, so chosen entries reach it.
struct Menus : ::testing::Test, testing::BuiltinApp<ShowingBackend> {
  Menus() { core->listeners.add("main", "menu", 1); }
  // An operation no module has becomes the error "not carried out".
  InvokeResult call(const std::string& module, const std::string& op, Json args, const std::string& view = "main") {
    auto reply = operation(module, op, std::move(args), view);
    return reply ? *reply : std::unexpected("not carried out");
  }
  // Lists each entry's text, with its number of child entries in brackets when it has any;
  // "File(2)" is a submenu of two.
  std::vector<std::string> texts(const MenuModel& model) {
    std::vector<std::string> out;
    for (const auto& e : model)
      out.push_back(e.text + (e.items.empty() ? "" : "(" + std::to_string(e.items.size()) + ")"));
    return out;
  }
};

// A reply's JSON text, or "error " followed by its message.
std::string show(const InvokeResult& r) { return r ? r->dump() : "error " + r.error(); }

// The reply is the menu's id and its own id. With no "id" given, the id is "item-" followed by the
// number, so "item-4".
TEST_F(Menus, BuiltEditedAndShownAsTheyAreNow) {
  // Open 1, Recent 2, File 3, the menu 4.
  EXPECT_EQ(show(call("menu", "new",
                      {{"kind", "Menu"},
                       {"options",
                        {{"items",
                          {{{"text", "File"},
                            {"items",
                             {{{"id", "open"}, {"text", "Open"}, {"accelerator", "cmdorctrl+shift+o"}},
                              {{"text", "Recent"}, {"checked", false}}}}}}}}}})),
            R"([4,"item-4"])");
  // Without a "window" member, the menu goes on the calling page's own window, main.
  EXPECT_EQ(show(call("menu", "set_as_window_menu", {{"rid", 4}})), "null");
  ASSERT_EQ(backend->bars.size(), 1u);
  const MenuModel& bar = backend->bars["main"];
  ASSERT_EQ(texts(bar), std::vector<std::string>{"File(2)"});
  // The accelerator is normalised: "cmdorctrl" becomes Ctrl and each part is capitalised.
  EXPECT_EQ(bar[0].items[0].accelerator, "Ctrl+Shift+O");
  // An entry given "checked" becomes a check item.
  EXPECT_EQ(bar[0].items[1].kind, MenuEntry::Kind::Check);

  // An entry added later, and one renamed, are shown at once.
  EXPECT_EQ(show(call("menu", "new", {{"kind", "MenuItem"}, {"options", {{"id", "quit"}, {"text", "Quit"}}}})),
            R"([5,"quit"])");
  // The new item 5 goes first in File, submenu 3.
  EXPECT_EQ(show(call("menu", "insert", {{"rid", 3}, {"items", {{5, "MenuItem"}}}, {"position", 0}})), "null");
  EXPECT_EQ(show(call("menu", "set_text", {{"rid", 1}, {"text", "Open…"}})), "null");
  // The backend's bar already shows both edits, though set_as_window_menu was not called again.
  EXPECT_EQ(texts(backend->bars["main"][0].items), (std::vector<std::string>{"Quit", "Open…", "Recent"}));
  // items gives each child's id and kind, and Recent's kind is Check.
  EXPECT_EQ(show(call("menu", "items", {{"rid", 3}})), R"([[5,"MenuItem"],[1,"MenuItem"],[2,"Check"]])");
  // get finds "open" by searching the whole tree under menu 4, not only its top level.
  EXPECT_EQ(show(call("menu", "get", {{"rid", 4}, {"id", "open"}})), R"([1,"MenuItem"])");
  // remove_at replies with the entry it took out.
  EXPECT_EQ(show(call("menu", "remove_at", {{"rid", 3}, {"position", 0}})), R"([5,"MenuItem"])");
  // A position past the end takes nothing out and replies null, not an error.
  EXPECT_EQ(show(call("menu", "remove_at", {{"rid", 3}, {"position", 9}})), "null");

  // Chosen: the check item turns on, and the pages hear the entry's id.
  detail::menu_chosen(core, 2);
  // Choosing item 2 turns Recent on and emits its generated id "item-2"; choosing item 1 emits
  // "open".
  detail::menu_chosen(core, 1);
  EXPECT_EQ(show(call("menu", "is_checked", {{"rid", 2}})), "true");
  EXPECT_TRUE(backend->bars["main"][0].items[1].checked);
  // One emission for each choice, in the order they were made.
  ASSERT_EQ(backend->emitted().size(), 2u);
  EXPECT_EQ(backend->emitted()[0].payload, Json("item-2"));
  EXPECT_EQ(backend->emitted()[1].payload, Json("open"));
}

TEST_F(Menus, TheApplicationsMenuIsEveryWindowsWithoutItsOwn) {
  // File, its one item, Edit, its five and the menu itself take ids 1 to 9, with the menu last, as
  // in the first test, so the menu is 9.
  ASSERT_TRUE(call("menu", "create_default", Json::object()));
  // The application's menu is set on every window that has no menu of its own: both main and
  // login-x.
  EXPECT_EQ(show(call("menu", "set_as_app_menu", {{"rid", 9}})), "null");
  EXPECT_EQ(texts(backend->bars["main"]), (std::vector<std::string>{"File(1)", "Edit(5)"}));
  EXPECT_EQ(texts(backend->bars["login-x"]), (std::vector<std::string>{"File(1)", "Edit(5)"}));
  const MenuEntry& quit = backend->bars["main"][0].items[0];
  // File's only entry is the quit action with Ctrl+Q.
  EXPECT_EQ(std::pair(quit.action, quit.accelerator), std::pair(std::string("quit"), std::string("Ctrl+Q")));
  // The fourth of Edit's five entries is a separator.
  EXPECT_EQ(backend->bars["main"][1].items[3].kind, MenuEntry::Kind::Separator);

  // A menu of its own for one window; the other keeps the application's.
  ASSERT_TRUE(call("menu", "new", {{"kind", "Menu"}, {"options", {{"items", {{{"text", "Own"}}}}}}}));
  // The "window" member puts the menu on another window than the calling page's.
  EXPECT_EQ(show(call("menu", "set_as_window_menu", {{"rid", 11}, {"window", "login-x"}})), "null");
  EXPECT_EQ(texts(backend->bars["login-x"]), std::vector<std::string>{"Own"});
  EXPECT_EQ(texts(backend->bars["main"]), (std::vector<std::string>{"File(1)", "Edit(5)"}));

  // The page that made them goes: so do both.
  detail::page_gone(core, "main");
  // main made both the application's menu and login-x's own menu, so login-x loses its bar as
  // well.
  EXPECT_TRUE(backend->bars.empty());
}

// A key that types (a letter, a digit, Space, a sign) needs Ctrl, Alt or Super: a menu's keys are
// taken before the page, and a bare "H" would take every H typed into a field.
TEST_F(Menus, AnAcceleratorNeedsAModifierUnlessItsKeyTypesNothing) {
  // Each accelerator with the text it is shown as, or null when it is refused. Shift is allowed
  // with F5 or Delete but not with H or Period. F5 may stand alone, but Enter, Tab, Escape,
  // Backspace and Up may not.
  const std::pair<const char*, const char*> cases[] = {
      {"F5", "F5"},
      {"Shift+F5", "Shift+F5"},
      {"Shift+Delete", "Shift+Delete"},
      {"Alt+Left", "Alt+Left"},
      {"Super+2", "Super+2"},
      {"CmdOrCtrl+Plus", "Ctrl+Plus"},
      {"Ctrl+Shift+Enter", "Ctrl+Shift+Enter"},
      {"H", nullptr},
      {"2", nullptr},
      {"Shift+H", nullptr},
      {"Space", nullptr},
      {"Shift+Period", nullptr},
      {"Minus", nullptr},
      {"Enter", nullptr},
      {"Tab", nullptr},
      {"Escape", nullptr},
      {"Backspace", nullptr},
      {"Up", nullptr},
  };
  for (const auto& [accelerator, shown] : cases) {
    SCOPED_TRACE(accelerator);
    // Each accelerator goes on the only item of a new top-level menu.
    auto reply = call("menu", "new",
                      {{"kind", "Menu"}, {"options", {{"items", {{{"text", "I"}, {"accelerator", accelerator}}}}}}});
    if (!shown) {
      EXPECT_EQ(show(reply), std::string("error invalid args for `plugin:menu|new`: the accelerator \"") + accelerator +
                                 "\" needs Ctrl, Alt or Super, or Shift with a key that types nothing");
      continue;
    }
    ASSERT_TRUE(reply);
    // The menu's id is the first element of the reply to new.
    ASSERT_TRUE(call("menu", "set_as_window_menu", {{"rid", (*reply)[0]}}));
    // The item is the menu's first top-level entry, so it sits at index 0 of the bar.
    EXPECT_EQ(backend->bars["main"].at(0).accelerator, shown);
  }
}

// An entry is in one menu at a time, menus nest at most 32 levels and a menu tree holds at most
// 4096 entries: each copy of a shared or deep menu would otherwise be copied out each time it is
// shown, without end.
TEST_F(Menus, TreesStayTreesOfBoundedSize) {
  // Makes a submenu from the given options and returns its id.
  auto made = [&](Json options) { return (*call("menu", "new", {{"kind", "Submenu"}, {"options", options}}))[0]; };
  const Json inner = made({{"text", "0"}});
  const Json outer = made({{"text", "1"}, {"items", {{inner, "Submenu"}}}});
  // inner already sits in outer, so a new submenu "2" may not take it too.
  EXPECT_EQ(show(call("menu", "append", {{"rid", made({{"text", "2"}})}, {"items", {{inner, "Submenu"}}}})),
            "error invalid args for `plugin:menu|append`: item " + inner.dump() +
                " is in another menu: remove it from there first");
  // Appending inner again to the menu it is already in is refused as well.
  EXPECT_EQ(show(call("menu", "append", {{"rid", outer}, {"items", {{inner, "Submenu"}}}})),
            "error invalid args for `plugin:menu|append`: item " + inner.dump() +
                " is in another menu: remove it from there first");
  // Taken out, it may go elsewhere.
  ASSERT_TRUE(call("menu", "remove", {{"rid", outer}, {"item", {inner, "Submenu"}}}));
  // After being removed from outer, inner can go into submenu "3".
  EXPECT_TRUE(call("menu", "append", {{"rid", made({{"text", "3"}})}, {"items", {{inner, "Submenu"}}}}));

  // 32 levels, counting the menu at the top; no more, however they are put together.
  Json chain = made({{"text", "deepest"}});
  for (int level = 2; level <= 32; ++level)
    chain = made({{"text", std::to_string(level)}, {"items", {{chain, "Submenu"}}}});
  EXPECT_EQ(show(call("menu", "new", {{"kind", "Menu"}, {"options", {{"items", {{chain, "Submenu"}}}}}})),
            "error invalid args for `plugin:menu|new`: a menu may nest at most 32 levels");
  // An item wrapped 32 times is described inline as 32 submenus; under the Menu that again makes
  // 33 levels.
  Json described = {{"text", "x"}};
  for (int level = 0; level < 32; ++level) described = {{"text", "x"}, {"items", {described}}};
  EXPECT_EQ(show(call("menu", "new", {{"kind", "Menu"}, {"options", {{"items", {described}}}}})),
            "error invalid args for `plugin:menu|new`: a menu may nest at most 32 levels");

  Json many = Json::array();
  // The menu takes 4095 entries. Adding one more is refused, so the top menu itself counts toward
  // the 4096.
  for (int i = 0; i < 4095; ++i) many.push_back({{"text", "e"}});
  const Json full = (*call("menu", "new", {{"kind", "Menu"}, {"options", {{"items", many}}}}))[0];
  EXPECT_EQ(show(call("menu", "append", {{"rid", full}, {"items", {{made({{"text", "one more"}}), "Submenu"}}}})),
            "error invalid args for `plugin:menu|append`: a menu may hold at most 4096 entries in all");
}

TEST_F(Menus, ArgumentErrors) {
  ASSERT_TRUE(call("menu", "new", {{"kind", "Submenu"}, {"options", {{"text", "S"}}}}));   // 1
  ASSERT_TRUE(call("menu", "new", {{"kind", "MenuItem"}, {"options", {{"text", "I"}}}}));  // 2
  ASSERT_TRUE(call("menu", "append", {{"rid", 1}, {"items", {{2, "MenuItem"}}}}));
  ASSERT_TRUE(call("menu", "new", {{"kind", "MenuItem"}, {"options", {{"text", "J"}}}}));  // 3, in no menu
  // Each operation and its arguments, with the error it gets, or null where the call must succeed.
  const std::pair<std::pair<const char*, Json>, const char*> cases[] = {
      {{"new", {{"kind", "Window"}}},
       "invalid args for `plugin:menu|new`: expected the member `kind` to be one of \"Menu\", \"Submenu\", \"MenuItem\", \"Predefined\", \"Check\", \"Icon\""},
      {{"new", {{"kind", "MenuItem"}, {"options", {{"accelerator", "Ctrl+Hyper+Q"}}}}},
       "invalid args for `plugin:menu|new`: expected an accelerator such as \"CmdOrCtrl+Shift+S\", not \"Ctrl+Hyper+Q\""},
      {{"new", {{"kind", "Predefined"}, {"options", {{"item", "Undo"}}}}},
       "invalid args for `plugin:menu|new`: expected the member `item` to be one of \"Cut\", \"Copy\", \"Paste\", \"SelectAll\", \"Quit\", \"Separator\""},
      {{"append", {{"rid", 1}, {"items", {{1, "Submenu"}}}}},
       "invalid args for `plugin:menu|append`: a menu cannot hold itself"},
      {{"append", {{"rid", 2}, {"items", {{1, "Submenu"}}}}},
       "invalid args for `plugin:menu|append`: item 2 is not a menu or submenu"},
      {{"append", {{"rid", 1}, {"items", {{99, "MenuItem"}}}}},
       "invalid args for `plugin:menu|append`: no menu or menu item with id 99 in this page"},
      {{"insert", {{"rid", 1}, {"items", {{3, "MenuItem"}}}, {"position", 5}}},
       "invalid args for `plugin:menu|insert`: expected `position` to be at most 1"},
      {{"set_checked", {{"rid", 2}, {"checked", true}}},
       "invalid args for `plugin:menu|set_checked`: item 2 is not a check item"},
      {{"set_enabled", {{"rid", 2}, {"enabled", "yes"}}},
       "invalid args for `plugin:menu|set_enabled`: expected the true or false member `enabled`"},
      {{"text", {{"rid", 1}}}, nullptr},
  };
  // Calls with a null error must succeed; the rest must fail with exactly that message.
  for (const auto& [what, error] : cases) {
    SCOPED_TRACE(what.first + std::string(" ") + what.second.dump());
    auto reply = call("menu", what.first, what.second);
    if (error) EXPECT_EQ(show(reply), std::string("error ") + error);
    else EXPECT_TRUE(reply);
  }
  // Another page's menu is not this page's.
  EXPECT_EQ(show(call("menu", "text", {{"rid", 1}}, "login-x")),
            "error invalid args for `plugin:menu|text`: no menu or menu item with id 1 in this page");
}

TEST_F(Menus, TrayIconsAreThePagesAndGoWithIt) {
  // The "pause" item is 1 and the menu holding it is 2.
  ASSERT_TRUE(call("menu", "new",
                   {{"kind", "Menu"}, {"options", {{"items", {{{"id", "pause"}, {"text", "Pause"}}}}}}}));  // 1, 2
  // The tray takes the next id, 3. Its own id "dl" is what the backend keys it by, and [2, "Menu"]
  // attaches menu 2.
  EXPECT_EQ(show(call("tray", "new", {{"options", {{"id", "dl"}, {"tooltip", "3"}, {"menu", {2, "Menu"}}}}})),
            R"([3,"dl"])");
  ASSERT_TRUE(backend->trays.contains("dl"));
  // The backend receives the entries of the attached menu, not just its id.
  EXPECT_EQ(texts(*backend->trays["dl"].menu), std::vector<std::string>{"Pause"});
  EXPECT_EQ(show(call("tray", "set_title", {{"rid", 3}, {"title", "Tessel"}})), "null");
  EXPECT_EQ(backend->trays["dl"].title, "Tessel");
  // The menu changes, and the tray shows it.
  EXPECT_EQ(show(call("menu", "set_text", {{"rid", 1}, {"text", "Resume"}})), "null");
  EXPECT_EQ(texts(*backend->trays["dl"].menu), std::vector<std::string>{"Resume"});
  // get_by_id gives the tray's number for a known id and null for an unknown one.
  EXPECT_EQ(show(call("tray", "get_by_id", {{"id", "dl"}})), "3");
  EXPECT_EQ(show(call("tray", "get_by_id", {{"id", "other"}})), "null");

  detail::page_gone(core, "main");
  // The page's trays leave with it.
  EXPECT_TRUE(backend->trays.empty());

  backend->host = false;
  // The backend's failure becomes the reply, and no tray is kept, so "dl" is still not found.
  EXPECT_EQ(show(call("tray", "new", {{"options", {{"id", "dl"}}}})), "error no tray on this desktop");
  EXPECT_EQ(show(call("tray", "get_by_id", {{"id", "dl"}})), "null");
}

}  // namespace
}  // namespace tessel
