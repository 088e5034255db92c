/*
 * Checks the pure rules that turn keys and mouse buttons into browser actions, step the zoom
 * level, count find matches and name printed files. key_action is asked twice for each key event,
 * once before the page sees it and once after the page left it alone. It may answer differently
 * each time, and differently again for each kind of window.
 */
#include "shell/host/browser_keys.hpp"

#include <gtest/gtest.h>

namespace tessel::host {
namespace {

using A = BrowserAction;
// Names for key_action's last argument, so each table row reads as when the key is being asked
// about.
constexpr bool BEFORE = true, AFTER = false;

TEST(BrowserKeys, WhichKeyActsWhenAndWhere) {
  struct Case {
    const char* key;
    unsigned modifiers;
    WindowKind kind;
    bool before_page;
    std::optional<A> action;
  };
  // Extra modifiers can cancel an action: Ctrl+Alt+R is no reload, and Ctrl+Shift+0 does nothing
  // while Ctrl+Shift+plus zooms in.
  const Case cases[] = {
      // The page sees these first, and they act only once it left them alone.
      {"F5", 0, WindowKind::App, AFTER, A::Reload},
      {"F5", 0, WindowKind::App, BEFORE, std::nullopt},
      {"F5", SHIFT, WindowKind::App, AFTER, A::ReloadFresh},
      {"r", CTRL | SHIFT, WindowKind::App, AFTER, A::ReloadFresh},
      {"r", CTRL | ALT, WindowKind::App, AFTER, std::nullopt},
      {"plus", CTRL | SHIFT, WindowKind::App, AFTER, A::ZoomIn},  // Shift makes "+" on many layouts
      {"0", CTRL | SHIFT, WindowKind::App, AFTER, std::nullopt},
      {"g", CTRL | SHIFT, WindowKind::App, AFTER, A::FindPrevious},
      {"p", CTRL, WindowKind::App, AFTER, A::Print},
      {"XF86Back", 0, WindowKind::App, AFTER, A::Back},
      // Sign-in windows keep to the sign-in.
      {"F5", 0, WindowKind::SignIn, AFTER, std::nullopt},
      {"f", CTRL, WindowKind::SignInPopup, AFTER, std::nullopt},
      // Taken before the page: the arrows the engine never hands on, and quitting.
      {"Left", ALT, WindowKind::App, BEFORE, A::Back},
      {"Right", ALT, WindowKind::App, BEFORE, A::Forward},
      {"Left", ALT, WindowKind::SignIn, BEFORE, std::nullopt},
      {"Left", 0, WindowKind::App, BEFORE, std::nullopt},
      // Ctrl+W: the app's page may keep it (a terminal deletes a word); a sign-in site may not.
      {"w", CTRL, WindowKind::App, BEFORE, std::nullopt},
      {"w", CTRL, WindowKind::App, AFTER, A::CloseWindow},
      {"w", CTRL | SHIFT, WindowKind::App, AFTER, A::CloseWindow},
      {"w", CTRL, WindowKind::SignIn, BEFORE, A::CloseWindow},
      {"w", CTRL, WindowKind::SignInPopup, BEFORE, A::CloseWindow},
      {"w", CTRL, WindowKind::SignIn, AFTER, std::nullopt},
      {"q", CTRL, WindowKind::SignInPopup, BEFORE, A::Quit},
      {"a", CTRL, WindowKind::App, AFTER, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(key_action(c.key, c.modifiers, c.kind, c.before_page), c.action)
        << c.key << " " << c.modifiers << " kind " << static_cast<int>(c.kind)
        << (c.before_page ? " before" : " after");
  // Buttons 8 and 9 go back and forward; button 1 has no action.
  EXPECT_EQ(button_action(8), A::Back);
  EXPECT_EQ(button_action(9), A::Forward);
  EXPECT_EQ(button_action(1), std::nullopt);
}

TEST(BrowserKeys, ZoomStepsStopAtTheEnds) {
  struct Case {
    double now;
    int step;
    double next;
  };
  // Zoom moves in steps of 0.1 between 0.3 and 3.0. A level off the grid, such as 1.05, lands on
  // the next step in the chosen direction, so it becomes 1.1 up or 1.0 down. A step of 0 resets to
  // 1.0, and a level outside the range is pulled into it.
  const Case cases[] = {{1.0, 1, 1.1},  {1.0, -1, 0.9}, {1.05, 1, 1.1}, {1.05, -1, 1.0}, {3.0, 1, 3.0},
                        {0.3, -1, 0.3}, {2.2, 0, 1.0},  {5.0, 1, 3.0},  {0.1, -1, 0.3}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(next_zoom(c.now, c.step), c.next) << c.now << " " << c.step;
}

TEST(BrowserKeys, FindCountsAndPrintNames) {
  // Counts use the singular only for one, and MAX_MATCHES reads as 1000+. An empty title prints as
  // `document`, and no slash survives into a print file's name.
  EXPECT_EQ(matches_text(0), "0 matches");
  EXPECT_EQ(matches_text(1), "1 match");
  EXPECT_EQ(matches_text(MAX_MATCHES), "1000+ matches");
  EXPECT_EQ(print_file_name(""), "document");
  EXPECT_EQ(print_file_name("Notes / 2026").find('/'), std::string::npos);
}

}  // namespace
}  // namespace tessel::host
