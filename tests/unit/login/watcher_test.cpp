/*
 * Exercises run_watcher, which polls a login window's cookies until the session cookie shows up,
 * then writes the cookies to a file, emits an event and closes the window. Bench pairs a private
 * HOME with a fake app. The app's backend answers cookie queries through a callback each test
 * sets, and it records queries, emitted events and close requests. The sleep passed to the watcher
 * only logs its length, so the number and pacing of checks can be read from the log. Together the
 * tests fix the order sleep-then-check, the limit of 150 checks, the lookup of the window by label
 * at every check, and what happens when the window is closed, a query fails or the export fails.
 */
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fake_backend.hpp"
#include "login/netscape.hpp"
#include "login/watcher.hpp"
#include "login_test_home.hpp"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeApp;
using testing::ScopedHome;

using Cookies = std::vector<CookieRecord>;

// Every cookie gets the same domain, path and flags, and only name and value vary, so the cases
// differ just in what the session check looks at.
CookieRecord named(std::string name, std::string value = "v") {
  return {.name = std::move(name),
          .value = std::move(value),
          .domain = ".tiktok.com",
          .path = "/",
          .secure = true,
          .http_only = true};
}

// All the test literals parse, so the result is unwrapped directly.
Url url(std::string_view text) { return Url::parse(text).value(); }

// A temporary HOME and a fake shell with the TikTok login window open.
struct Bench {
  ScopedHome home;
  FakeApp app;
  // This refers into app's backend, so it must stay declared after app, because members are
  // initialised in declaration order; window below depends on both.
  testing::FakeBackend& fake = *app.backend;
  // The window is opened under the label that watch() names before any test code runs, so a
  // watcher finds it on its first check.
  Window window = open("login-tiktok");
  std::vector<std::chrono::milliseconds> sleeps;

  Window open(const std::string& label) {
    return app.handle()
        .build_window(
            {.label = label, .url = url("https://www.tiktok.com/login"), .title = "t", .inner_size = {520, 720}})
        .value();
  }
  // The key only changes the event payload. Label, cookie URL, session cookie name and file name
  // stay fixed, so two watchers from one Bench watch the same window and write the same file.
  LoginWatch watch(std::string key = "tiktok") {
    return {.app = app.handle(),
            .cookie_url = url("https://www.tiktok.com/"),
            .host = "www.tiktok.com",
            .site_key = std::move(key),
            .window_label = "login-tiktok",
            .session_cookie = "sessionid",
            .cookie_file = "tiktok.txt"};
  }
  // Runs the watcher here, with sleeps that only take note of their length.
  void run() {
    run_watcher(watch(), [this](std::chrono::milliseconds d) { sleeps.push_back(d); });
  }
  // The export target is the cookie folder under the private HOME joined with the watch's
  // cookie_file.
  fs::path file() const { return home.cookies() / "tiktok.txt"; }
  // Each event is flattened to its name, a space and its JSON payload; an event login-complete
  // with key "k" reads as: login-complete "k".
  std::vector<std::string> events() {
    std::vector<std::string> names;
    for (const auto& e : fake.emitted()) names.push_back(e.event + " " + e.payload.dump());
    return names;
  }
};

TEST(Watcher, MatchOnTheFirstCheckExportsReportsAndCloses) {
  Bench b;
  // Two entries share the session name and one is unrelated. The expected file is built from the
  // whole list, so the export writes every cookie, duplicates included, not just the match.
  const Cookies list{named("lang", "en"), named("sessionid", "abc"), named("sessionid", "other")};
  std::vector<Url> asked;
  b.fake.on_cookies = [&](const Window& w, const Url& u) -> Result<Cookies> {
    EXPECT_EQ(w, b.window);
    asked.push_back(u);
    return list;
  };
  b.run();

  // One 2000 ms sleep comes before the first and only check, and a match ends the loop without
  // another sleep.
  EXPECT_EQ(b.sleeps, std::vector{2000ms});
  EXPECT_EQ(asked, std::vector{url("https://www.tiktok.com/")});
  // The file must equal to_netscape of the exact list the query returned, for the watch's host.
  EXPECT_EQ(testing::read_file(b.file()), to_netscape(list, "www.tiktok.com"));
  EXPECT_EQ(b.events(), std::vector<std::string>{"login-complete \"tiktok\""});
  EXPECT_EQ(b.fake.close_requests(), std::vector{b.window});
  // After the close request the label no longer resolves, so the fake really removed the window.
  EXPECT_FALSE(b.app.handle().find_window("login-tiktok"));
}

TEST(Watcher, OnlyTheExactSessionCookieNameCounts) {
  struct Case {
    Cookies list;
    bool signed_in;
  };
  // Only an exact, case-sensitive name counts, even with an empty value. A trailing space, a
  // shorter name, or the name appearing as another cookie's value does not count.
  const Case cases[] = {
      {{named("sessionid", "")}, true},
      {{named("lang"), named("sessionid")}, true},
      {{named("SessionID")}, false},
      {{named("sessionid ")}, false},
      {{named("session")}, false},
      {{named("lang", "sessionid")}, false},
      {{}, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(::testing::Message() << "case " << i);
    Bench b;
    // One check sees the list; the user closes the window right after, so a watcher that found
    // nothing ends at its next check.
    b.fake.on_cookies = [&](const Window&, const Url&) -> Result<Cookies> {
      // The window is closed inside the query, so the result still arrives, but the next check
      // finds no window.
      b.fake.user_close("login-tiktok");
      return c.list;
    };
    b.run();
    // Only one query happens in every case, whether it matched or not.
    EXPECT_EQ(b.fake.cookie_queries(), 1);
    if (c.signed_in) {
      EXPECT_EQ(b.events(), std::vector<std::string>{"login-complete \"tiktok\""});
      EXPECT_EQ(testing::read_file(b.file()), to_netscape(c.list, "www.tiktok.com"));
    } else {
      // A miss emits nothing and creates no folder under HOME.
      EXPECT_TRUE(b.events().empty());
      EXPECT_FALSE(fs::exists(b.home.root() / "Library"));
      // Two sleeps show that the watcher slept again and then found the window gone instead of
      // querying.
      EXPECT_EQ(b.sleeps.size(), 2u);
    }
  }
}

TEST(Watcher, WindowClosedByTheUserEndsSilently) {
  // With 0 the window is closed before the run; with 1 or 3 it is closed during that numbered
  // query, so the watcher ends at the following check.
  for (int open_checks : {0, 1, 3}) {
    SCOPED_TRACE(::testing::Message() << "closed after " << open_checks << " checks");
    Bench b;
    int checks = 0;
    b.fake.on_cookies = [&](const Window&, const Url&) -> Result<Cookies> {
      if (++checks == open_checks) b.fake.user_close("login-tiktok");
      return Cookies{named("lang")};
    };
    if (open_checks == 0) b.fake.user_close("login-tiktok");
    b.run();
    EXPECT_EQ(b.fake.cookie_queries(), open_checks);
    // Each check is preceded by a sleep, plus one more before the check that finds the window
    // gone: n queries mean n+1 sleeps.
    EXPECT_EQ(b.sleeps.size(), static_cast<std::size_t>(open_checks + 1));
    EXPECT_TRUE(b.events().empty());
    EXPECT_TRUE(b.fake.close_requests().empty());
    EXPECT_FALSE(fs::exists(b.home.root() / "Library"));
  }
}

TEST(Watcher, GivesUpAfter150ChecksWithoutAnEvent) {
  Bench b;
  b.fake.on_cookies = [](const Window&, const Url&) -> Result<Cookies> { return Cookies{named("lang")}; };
  b.run();
  // 150 queries and 150 sleeps: after the last failed check the watcher stops without sleeping
  // again.
  EXPECT_EQ(b.fake.cookie_queries(), 150);
  EXPECT_EQ(b.sleeps, std::vector(150, std::chrono::milliseconds(2000ms)));
  EXPECT_TRUE(b.events().empty());
  EXPECT_TRUE(b.fake.close_requests().empty());
  // Giving up leaves the window open under its label.
  EXPECT_EQ(b.app.handle().find_window("login-tiktok"), b.window);
  EXPECT_FALSE(fs::exists(b.home.root() / "Library"));
}

TEST(Watcher, FailedQueryCountsAsACheckWithoutMatch) {
  Bench b;
  int checks = 0;
  b.fake.on_cookies = [&](const Window&, const Url&) -> Result<Cookies> {
    // An error from the query is treated like a list without the session cookie: the watcher
    // sleeps and checks again.
    if (++checks == 1) return fail("web view is busy");
    return Cookies{named("sessionid")};
  };
  b.run();
  EXPECT_EQ(b.fake.cookie_queries(), 2);
  EXPECT_EQ(b.events(), std::vector<std::string>{"login-complete \"tiktok\""});
  EXPECT_TRUE(fs::exists(b.file()));
}

TEST(Watcher, FailedExportReportsAnErrorAndStillCloses) {
  Bench b;
  // A plain file placed where the cookie folder belongs makes the export fail, because the folder
  // cannot be created there.
  testing::write_file(b.home.cookies(), "a plain file");
  b.fake.on_cookies = [](const Window&, const Url&) -> Result<Cookies> { return Cookies{named("sessionid")}; };
  b.run();
  // The failure is reported as login-error with the site key, and the window is closed anyway.
  EXPECT_EQ(b.events(), std::vector<std::string>{"login-error \"tiktok\""});
  EXPECT_EQ(b.fake.close_requests(), std::vector{b.window});
  // The blocking file is left untouched.
  EXPECT_EQ(testing::read_file(b.home.cookies()), "a plain file");
}

TEST(Watcher, PayloadIsTheSiteKey) {
  Bench b;
  b.fake.on_cookies = [](const Window&, const Url&) -> Result<Cookies> { return Cookies{named("sessionid")}; };
  // A different key goes straight to run_watcher, and only the payload reflects it.
  run_watcher(b.watch("instagram"), [](std::chrono::milliseconds) {});
  ASSERT_EQ(b.fake.emitted().size(), 1u);
  EXPECT_EQ(b.fake.emitted()[0].payload, Json("instagram"));
}

TEST(Watcher, FollowsANewWindowUnderItsLabel) {
  Bench b;
  Window replacement;
  int checks = 0;
  b.fake.on_cookies = [&](const Window& w, const Url&) -> Result<Cookies> {
    if (++checks == 1) {
      // Between two checks the window is replaced, as a second open_login does.
      EXPECT_TRUE(b.fake.destroy_window(w));
      // The replacement takes the same label, so the watcher's next lookup by label finds it
      // rather than the destroyed window.
      replacement = b.open("login-tiktok");
      return Cookies{};
    }
    EXPECT_EQ(w, replacement);
    return Cookies{named("sessionid")};
  };
  b.run();
  EXPECT_NE(replacement, b.window);
  // The close request goes to the replacement, which is the window the matching query was made on.
  EXPECT_EQ(b.fake.close_requests(), std::vector{replacement});
  EXPECT_EQ(b.events(), std::vector<std::string>{"login-complete \"tiktok\""});
}

TEST(Watcher, TwoWatchersOfOneWindowBothExportAndReport) {
  Bench b;
  // Both queries are in flight before either answers, so both watchers hold the window.
  std::latch both_asking(2);
  b.fake.on_cookies = [&](const Window&, const Url&) -> Result<Cookies> {
    both_asking.arrive_and_wait();
    return Cookies{named("sessionid", "s")};
  };
  // Each thread runs the whole watcher with its own no-op sleep; the latch in the callback holds
  // both queries until both are in flight.
  std::thread first(run_watcher, b.watch(), [](std::chrono::milliseconds) {});
  std::thread second(run_watcher, b.watch(), [](std::chrono::milliseconds) {});
  first.join();
  second.join();
  // Neither watcher is held back: there are two events and two close requests for one window.
  EXPECT_EQ(b.events(), (std::vector<std::string>{"login-complete \"tiktok\"", "login-complete \"tiktok\""}));
  EXPECT_EQ(b.fake.close_requests(), (std::vector{b.window, b.window}));
  // Both wrote the same list, so the file holds one export's content.
  EXPECT_EQ(testing::read_file(b.file()), to_netscape(Cookies{named("sessionid", "s")}, "www.tiktok.com"));
}

}  // namespace
}  // namespace tessel
