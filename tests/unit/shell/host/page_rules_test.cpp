// The dialog, drop and page rules that the backend asks once per engine fact.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/host/dialogs.hpp"
#include "shell/host/drops.hpp"
#include "shell/host/page_end.hpp"

namespace tessel::host {
namespace {

// The front end that dialogs and drops are judged against; APP is the name every dialog title ends
// with.
const FrontEnd FRONT(*Url::parse("http://127.0.0.1:3017/"));
const std::string APP = "Carrowby Tessel";

TEST(Dialogs, AnotherSitesQuestionIsNamedAsItsOwn) {
  struct Case {
    const char* shown;  // the page's address
    const char* frame;  // the origin its page told, if any
    std::string title;
    std::string from;
  };
  // A question from the front end's origin gets the app's name alone. Any other origin, whether
  // the frame told it or it shows only in the address, gets its host before an em dash.
  // about:blank or a `null` origin is called a page of no address, and an origin the frame told
  // wins over the shown address.
  const Case cases[] = {
      {"http://127.0.0.1:3017/", nullptr, APP, ""},
      {"http://127.0.0.1:3017/", "http://127.0.0.1:3017", APP, ""},
      {"http://127.0.0.1:3017/", "https://ads.example", "ads.example \u2014 " + APP, "ads.example"},
      {"https://www.tiktok.com/login", nullptr, "www.tiktok.com \u2014 " + APP, "www.tiktok.com"},
      {"about:blank", nullptr, "A page of no address \u2014 " + APP, "A page of no address"},
      {"", "null", "A page of no address \u2014 " + APP, "A page of no address"},
  };
  const auto now = Clock::now();
  for (const auto& c : cases) {
    PageState page(WindowKind::App);
    // Records the origin the page gave for a dialog at this time, which look_of_dialog reads back.
    if (c.frame) page.asked.told("dialog", c.frame, now);
    auto look = look_of_dialog(page, FRONT, APP, c.shown, now);
    EXPECT_EQ(look.title, c.title) << c.shown;
    EXPECT_EQ(look.from, c.from) << c.shown;
  }
}

TEST(Dialogs, ARunOfDialogsMayBeStoppedFromTheThirdUntilAnotherPage) {
  PageState page(WindowKind::App);
  auto now = Clock::now();
  std::vector<bool> offered;
  // Dialogs a second apart form one run, and from the third on the user is offered a stop.
  for (int i = 0; i < 4; ++i) {
    offered.push_back(look_of_dialog(page, FRONT, APP, "http://127.0.0.1:3017/", now).offer_stop);
    now += std::chrono::seconds(1);
    dialog_answered(page, false, now);
  }
  EXPECT_EQ(offered, (std::vector<bool>{false, false, true, true}));
  // A pause ends the run.
  now += std::chrono::seconds(4);
  EXPECT_FALSE(look_of_dialog(page, FRONT, APP, "http://127.0.0.1:3017/", now).offer_stop);
  // Accepting the stop keeps dialogs off until the page commits another address.
  dialog_answered(page, true, now);
  EXPECT_TRUE(page.dialogs_stopped);
  page.committed("http://127.0.0.1:3017/next");
  EXPECT_FALSE(page.dialogs_stopped);
}

TEST(PageState, ACommitForgetsTheOldPageAndOnlyTheAppsStartedPageIsItsOwn) {
  PageState page(WindowKind::App);
  page.from_own_server = true;
  page.leaving.emplace_back("https://example.com/", true);
  // A commit clears from_own_server and leaving, and shows the app's page only if app_page_started
  // was set before it.
  page.committed("about:blank");
  EXPECT_FALSE(page.showing_app_page);  // a notice from memory, not the app's page
  EXPECT_FALSE(page.from_own_server);
  EXPECT_TRUE(page.leaving.empty());
  page.app_page_started = true;
  page.committed("about:blank");
  EXPECT_TRUE(page.showing_app_page);
  page.app_page_started = true;
  // The start mark does not make another site the app's page, and the commit clears the mark.
  page.committed("https://example.com/");
  EXPECT_FALSE(page.showing_app_page);
  EXPECT_FALSE(page.app_page_started);
}

TEST(PageState, APressLetsOneThingOpenAndOnlyAtOnce) {
  const auto now = Clock::now();
  struct Case {
    const char* name;
    int presses;
    std::chrono::milliseconds taken_after;
    std::vector<bool> taken;  // each take in turn
  };
  // A press lets one take succeed while it is fresh: 4.9 s after the press is in time, 6 s is not,
  // and two presses at once still give only one take.
  const Case cases[] = {
      {"no press", 0, std::chrono::milliseconds(0), {false}},
      {"one press, one thing", 1, std::chrono::milliseconds(100), {true, false}},
      {"two presses at once count as the newest", 2, std::chrono::milliseconds(100), {true, false}},
      {"just within its leave", 1, std::chrono::milliseconds(4900), {true}},
      {"too late", 1, std::chrono::milliseconds(6000), {false}},
  };
  for (const auto& c : cases) {
    PageState page(WindowKind::App);
    for (int i = 0; i < c.presses; ++i) page.press(now);
    std::vector<bool> taken;
    for (std::size_t i = 0; i < c.taken.size(); ++i) taken.push_back(page.take_press(now + c.taken_after));
    EXPECT_EQ(taken, c.taken) << c.name;
  }
}

TEST(PageEnd, TheWindowSaysWhatEndedItsPageAndOffersReloadAndCloseWhereItMay) {
  struct Case {
    PageEnd end;
    WindowKind kind;
    const char* line;
    const char* heading;
    bool close;
  };
  // Every end offers a reload; only sign-in windows also offer to close.
  const Case cases[] = {
      {PageEnd::Crashed, WindowKind::App, "the page in window `main` crashed", "This page crashed", false},
      {PageEnd::OutOfMemory, WindowKind::App, "the page in window `main` was ended for using too much memory",
       "This page was ended for using too much memory", false},
      {PageEnd::Ended, WindowKind::SignIn, "the page in window `main` was ended", "This page was ended", true},
      {PageEnd::Crashed, WindowKind::SignInPopup, "the page in window `main` crashed", "This page crashed", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page_end_line("main", c.end), c.line);
    const auto page = page_end_page("<App>", c.end, c.kind);
    EXPECT_NE(page.find(c.heading), std::string::npos) << page;
    EXPECT_NE(page.find(RELOAD_ENDED_PAGE), std::string::npos);
    EXPECT_EQ(page.find(CLOSE_WINDOW) != std::string::npos, c.close) << c.line;
    EXPECT_EQ(page.find("<App>"), std::string::npos);  // the product's name is text, not markup
  }
}

TEST(Drops, FilesAreServedOnlyToTheViewTheyWereDroppedOnFromTheFrontEnd) {
  DropRegistry drops;
  int view = 0, other_view = 0;
  // add returns a JSON list for the view in which each file's url holds a token and the file's
  // index.
  const std::string list = drops.add(&view, {{"a.txt", "/tmp/a.txt", 1}, {"b.png", "/tmp/b.png", 2}});
  auto files = nlohmann::json::parse(list);
  ASSERT_EQ(files.size(), 2u);
  const std::string url = files[1]["url"];
  ASSERT_TRUE(url.starts_with("tessel://drop/")) << url;
  const std::string path = url.substr(std::string("tessel://drop").size());
  // The file is served only to the view it was dropped on, from the front end's origin, for an
  // index in range.
  EXPECT_EQ(drops.file(path, &view, "http://127.0.0.1:3017", FRONT), "/tmp/b.png");
  struct Case {
    const char* name;
    std::string path;
    const void* view;
    const char* origin;
  };
  const std::string token = path.substr(0, path.rfind('/'));
  const Case refused[] = {
      {"another view", path, &other_view, "http://127.0.0.1:3017"},
      {"another origin", path, &view, "http://localhost:3017"},
      {"no origin", path, &view, ""},
      {"past the end", token + "/2", &view, "http://127.0.0.1:3017"},
      {"not a number", token + "/x", &view, "http://127.0.0.1:3017"},
      {"more parts", path + "/0", &view, "http://127.0.0.1:3017"},
      {"no such token", "/0123/0", &view, "http://127.0.0.1:3017"},
  };
  for (const auto& c : refused) EXPECT_FALSE(drops.file(c.path, c.view, c.origin, FRONT)) << c.name;
  // forget drops the view's files, so the same address then gives nothing.
  drops.forget(&view);
  EXPECT_FALSE(drops.file(path, &view, "http://127.0.0.1:3017", FRONT));
  // While dragging, the page sees names, and no address reads anything.
  EXPECT_EQ(nlohmann::json::parse(drop_list({{"a.txt", "/tmp/a.txt", 1}}, ""))[0]["url"], "tessel://drop//0");
}

}  // namespace
}  // namespace tessel::host
