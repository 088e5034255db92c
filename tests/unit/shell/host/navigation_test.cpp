/*
 * Checks Navigation, which decides for each window's PageState where its frames may go and what
 * opens in a new app window, a popup or the desktop's own program. It also decides which downloads
 * may start. Rules wires a Navigation to a FakeDesktop, so each decision is read both from the
 * return value and from what the desktop was asked to open. Many rules hang on a press: page.press
 * records a click or key, and each press lets one later action through.
 */
#include "shell/host/navigation.hpp"

#include <gtest/gtest.h>

#include "shell/host/fake_desktop.hpp"

namespace tessel::host {
namespace {

using testing::FakeDesktop;

// The front end the app serves; only its exact origin counts as the app's own.
const Url FRONT = *Url::parse("http://127.0.0.1:3017/");

struct Rules {
  FakeDesktop desktop;
  // desktop is declared first, so it is built before navigation is given it.
  Navigation navigation{FrontEnd(FRONT), desktop};
};

TEST(Navigation, AppWindowFramesGoOnlyWhereTheRulesLet) {
  struct Case {
    const char* uri;
    bool gesture;
    bool pressed;  // a press in the window not used yet
    bool loads;    // the engine may load it
    bool opened;   // it went to the desktop's program
    bool leaving;  // remembered as a way off the front end
  };
  // Any frame may load a web page, but an address off the front end is recorded in leaving for a
  // later main-frame check. A scheme the engine cannot show goes to the desktop only with both a
  // gesture and an unused press, and is otherwise refused.
  const Case cases[] = {
      {"http://127.0.0.1:3017/next", false, false, true, false, false},
      {"https://example.com/", false, false, true, false, true},  // a frame may; the main frame is caught later
      {"https://example.com/", true, true, true, false, true},
      {"about:blank", false, false, true, false, false},
      {"data:text/html,x", false, false, true, false, false},
      {"mailto:a@example.com", true, true, false, true, false},    // no engine page: to its program
      {"mailto:a@example.com", false, true, false, false, false},  // unasked: nowhere
      {"mailto:a@example.com", true, false, false, false, false},  // the press was used already
      {"tessel-control:restart", false, false, true, false, false},
  };
  for (const auto& c : cases) {
    Rules r;
    PageState page(WindowKind::App);
    if (c.pressed) page.press(Clock::now());
    EXPECT_EQ(r.navigation.may_go(page, c.uri, c.gesture), c.loads) << c.uri;
    EXPECT_EQ(!r.desktop.opened.empty(), c.opened) << c.uri;
    EXPECT_EQ(!page.leaving.empty(), c.leaving) << c.uri;
  }
}

TEST(Navigation, TheAppsOwnLoadIsNoPagesNavigation) {
  Rules r;
  PageState page(WindowKind::App);
  page.app_load = "mailto:a@example.com";
  // An address the app set in app_load passes once without a gesture; the mark is then used up.
  EXPECT_TRUE(r.navigation.may_go(page, "mailto:a@example.com", false));
  EXPECT_FALSE(r.navigation.may_go(page, "mailto:a@example.com", false));  // only once
}

TEST(Navigation, AMainFrameLeavingTheFrontEndStaysAndGoesToTheBrowserOnlyWhenAsked) {
  struct Case {
    WindowKind kind;
    const char* uri;
    bool gesture;
    bool kept;
    bool opened;
  };
  // may_go records the address first. keep_app_page then holds the app page for any other origin,
  // even the same server under another host name, and hands the address to the browser only with a
  // gesture. Sign-in windows leave freely.
  const Case cases[] = {
      {WindowKind::App, "https://example.com/a", true, true, true},
      {WindowKind::App, "https://example.com/a", false, true, false},
      {WindowKind::App, "http://127.0.0.1:3017/b", true, false, false},  // its own origin loads
      {WindowKind::App, "http://localhost:3017/b", true, true, true},    // another origin, same server
      {WindowKind::SignIn, "https://example.com/a", true, false, false},
      {WindowKind::SignInPopup, "https://example.com/a", true, false, false},
  };
  for (const auto& c : cases) {
    Rules r;
    PageState page(c.kind);
    page.press(Clock::now());
    r.navigation.may_go(page, c.uri, c.gesture);
    EXPECT_EQ(r.navigation.keep_app_page(page, c.uri), c.kept) << c.uri;
    EXPECT_EQ(r.desktop.opened.size(), c.opened ? 1u : 0u) << c.uri;
  }
}

TEST(Navigation, APageThatKeepsMovingItsFramesKeepsOnlyTheNewestWaysOff) {
  Rules r;
  PageState page(WindowKind::App);
  // A hundred frame moves to other sites keep only the newest 32 addresses, with the latest last.
  for (int i = 0; i < 100; ++i) r.navigation.may_go(page, "https://ads.example/" + std::to_string(i), false);
  EXPECT_EQ(page.leaving.size(), 32u);
  EXPECT_EQ(page.leaving.back().first, "https://ads.example/99");
}

TEST(Navigation, NewWindowsOpenForTheAppsOwnPagesOnePerPress) {
  struct Case {
    const char* name;
    const char* uri;
    bool gesture;
    const char* referer;
    std::size_t open;  // app windows open now
    bool pressed;
    bool app_window;
    bool opened_outside;
  };
  // An app window opens only for a front-end address asked from a front-end referer, with a
  // gesture, an unused press and fewer than MAX_APP_WINDOWS open. When clicked, another site or a
  // program's scheme goes to the desktop instead, and about:blank goes nowhere.
  const Case cases[] = {
      {"own page, clicked", "http://127.0.0.1:3017/doc", true, "http://127.0.0.1:3017/", 1, true, true, false},
      {"no click", "http://127.0.0.1:3017/doc", false, "http://127.0.0.1:3017/", 1, true, false, false},
      {"press used", "http://127.0.0.1:3017/doc", true, "http://127.0.0.1:3017/", 1, false, false, false},
      {"frame of another origin", "http://127.0.0.1:3017/doc", true, "http://localhost:3017/", 1, true, false, false},
      {"no referer", "http://127.0.0.1:3017/doc", true, "", 1, true, false, false},
      {"at the bound", "http://127.0.0.1:3017/doc", true, "http://127.0.0.1:3017/", MAX_APP_WINDOWS, true, false,
       false},
      {"another site", "https://example.com/", true, "http://127.0.0.1:3017/", 1, true, false, true},
      {"another site, no click", "https://example.com/", false, "http://127.0.0.1:3017/", 1, true, false, false},
      {"a program's scheme", "mailto:a@example.com", true, "http://127.0.0.1:3017/", 1, true, false, true},
      {"about:blank", "about:blank", true, "http://127.0.0.1:3017/", 1, true, false, false},
  };
  for (const auto& c : cases) {
    Rules r;
    PageState page(WindowKind::App);
    if (c.pressed) page.press(Clock::now());
    EXPECT_EQ(r.navigation.open_window(page, c.uri, c.gesture, c.referer, c.open), c.app_window) << c.name;
    EXPECT_EQ(!r.desktop.opened.empty(), c.opened_outside) << c.name;
  }
}

TEST(Navigation, DownloadsComeFromTheFrontEndOrOnePerPress) {
  Rules r;
  PageState app(WindowKind::App), sign_in(WindowKind::SignIn);
  const std::string front = "http://127.0.0.1:3017/";
  // Downloads from the front end, from its blob addresses, or with the front end as referer need
  // no press.
  EXPECT_EQ(r.navigation.refuse_download(&app, front + "file.zip", ""), std::nullopt);
  EXPECT_EQ(r.navigation.refuse_download(&app, "blob:" + front + "1234", ""), std::nullopt);
  EXPECT_EQ(r.navigation.refuse_download(&app, "https://cdn.example/a.zip", front), std::nullopt);
  EXPECT_EQ(r.navigation.refuse_download(&app, "https://cdn.example/a.zip", "https://other.example/"),
            "no click or key asked for it");
  // Any other download uses up the press, so one press lets the first through and refuses the
  // second.
  app.press(Clock::now());
  EXPECT_EQ(r.navigation.refuse_download(&app, "https://cdn.example/a.zip", "https://other.example/"), std::nullopt);
  EXPECT_TRUE(r.navigation.refuse_download(&app, "https://cdn.example/b.zip", "https://other.example/"));
  // Sign-in windows download nothing, with no reason to tell.
  EXPECT_EQ(r.navigation.refuse_download(&sign_in, front + "file.zip", front), "");
  EXPECT_EQ(r.navigation.refuse_download(nullptr, front + "file.zip", front), "");
}

TEST(Navigation, SchemesAndPopups) {
  // The scheme is lowercased and must start with a letter, so a leading colon or digit gives none.
  EXPECT_EQ(scheme_of("HTTPS://x"), "https");
  EXPECT_EQ(scheme_of("no scheme"), "");
  EXPECT_EQ(scheme_of(":x"), "");
  EXPECT_EQ(scheme_of("1http://x"), "");
  EXPECT_FALSE(shown_in_engine("zoommtg://join"));
  EXPECT_TRUE(shown_in_engine("Blob:http://x/1"));
  EXPECT_EQ(popup_label(3), "popup-3");
  // Sizes of zero or below fall back to POPUP_SIZE.
  EXPECT_EQ(popup_size(0, -1), POPUP_SIZE);
  EXPECT_EQ(popup_size(320, 200), (Size{320, 200}));
  // A popup may open only while fewer than MAX_POPUPS are open.
  EXPECT_TRUE(may_open_popup(MAX_POPUPS - 1));
  EXPECT_FALSE(may_open_popup(MAX_POPUPS));
}

}  // namespace
}  // namespace tessel::host
