#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_backend.hpp"
#include "login/netscape.hpp"
#include "login/open_login.hpp"
#include "login/sites.hpp"
#include "login_test_home.hpp"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeApp;
using testing::ScopedHome;

using Cookies = std::vector<CookieRecord>;

// Holds the watchers that open_login starts at their sleeps until the test lets them go, and
// tells when each has ended: its thread owns the only copies of the sleep it was given, so
// the sleep's last copy goes away exactly when the thread is done with it.
class WatcherGate {
 public:
  Sleep sleep() {
    auto ended = std::make_shared<EndSignal>();
    ended_.push_back(ended->promise.get_future());
    return [state = state_, ended](std::chrono::milliseconds d) { state->pass(d); };
  }
  void release() {
    std::lock_guard lock(state_->mu);
    state_->open = true;
    state_->cv.notify_all();
  }
  void wait_until_all_ended() {
    for (auto& ended : ended_) ended.wait();
  }
  // Whether the watcher given the index-th sleep has ended (or never started).
  bool ended(std::size_t index) const { return ended_[index].wait_for(0s) == std::future_status::ready; }
  std::vector<std::chrono::milliseconds> sleeps() const {
    std::lock_guard lock(state_->mu);
    return state_->sleeps;
  }

 private:
  struct EndSignal {
    std::promise<void> promise;
    ~EndSignal() { promise.set_value(); }
  };
  struct State {
    mutable std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    std::vector<std::chrono::milliseconds> sleeps;
    void pass(std::chrono::milliseconds d) {
      std::unique_lock lock(mu);
      sleeps.push_back(d);
      cv.wait(lock, [this] { return open; });
    }
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::vector<std::future<void>> ended_;
};

class OpenLogin : public ::testing::Test {
 protected:
  // Every watcher must be gone before HOME is restored: close what is still open, so that each
  // ends at its next check, and wait for them.
  void TearDown() override {
    for (const LoginSite& site : login_sites()) fake.user_close(site.window_label);
    gate.release();
    gate.wait_until_all_ended();
  }

  ScopedHome home;
  FakeApp app;
  testing::FakeBackend& fake = *app.backend;
  WatcherGate gate;
};

TEST_F(OpenLogin, BuildsTheSitesWindowAndStartsItsWatcher) {
  ASSERT_TRUE(open_login(app.handle(), "tiktok", gate.sleep()));

  auto window = fake.spec_of("login-tiktok");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->title, "Log in to TikTok");
  EXPECT_EQ(window->url.str(), "https://www.tiktok.com/login");
  EXPECT_EQ(window->inner_size, (Size{520, 720}));
  EXPECT_FALSE(window->min_inner_size);
  EXPECT_FALSE(gate.ended(0));

  // Let the watcher run: a session cookie already in the store is found at its first check.
  const Cookies list{{.name = "sessionid", .value = "s", .domain = ".tiktok.com", .path = "/"},
                     {.name = "tt_csrf", .value = "c"}};
  fake.on_cookies = [list](const Window&, const Url& u) -> Result<Cookies> {
    if (u.str() != "https://www.tiktok.com/") return fail("unexpected url " + u.str());
    return list;
  };
  gate.release();
  gate.wait_until_all_ended();

  EXPECT_EQ(gate.sleeps(), std::vector{2000ms});
  EXPECT_EQ(testing::read_file(home.cookies() / "tiktok.txt"), to_netscape(list, "www.tiktok.com"));
  ASSERT_EQ(fake.emitted().size(), 1u);
  EXPECT_EQ(fake.emitted()[0].event, "login-complete");
  EXPECT_EQ(fake.emitted()[0].payload, Json("tiktok"));
  ASSERT_EQ(fake.close_requests().size(), 1u);
  EXPECT_EQ(fake.close_requests()[0].label, "login-tiktok");
  EXPECT_FALSE(app.handle().find_window("login-tiktok"));
}

TEST_F(OpenLogin, ReplacesTheSitesOpenWindowAndLeavesOtherSitesAlone) {
  ASSERT_TRUE(open_login(app.handle(), "tiktok", gate.sleep()));
  ASSERT_TRUE(open_login(app.handle(), "x", gate.sleep()));
  const Window first = app.handle().find_window("login-tiktok").value();
  const Window other = app.handle().find_window("login-x").value();

  auto again = open_login(app.handle(), "tiktok", gate.sleep());
  ASSERT_TRUE(again) << again.error();

  EXPECT_EQ(fake.destroyed(), std::vector{first});
  auto replacement = app.handle().find_window("login-tiktok");
  ASSERT_TRUE(replacement);
  EXPECT_NE(replacement->id, first.id);
  EXPECT_EQ(app.handle().find_window("login-x"), other);
  EXPECT_TRUE(fake.close_requests().empty());
  EXPECT_EQ(fake.built().size(), 3u);
  // Each call has a watcher of its own, still waiting for its first check.
  EXPECT_FALSE(gate.ended(0));
  EXPECT_FALSE(gate.ended(1));
  EXPECT_FALSE(gate.ended(2));
}

TEST_F(OpenLogin, UnknownKeyTouchesNothing) {
  ASSERT_TRUE(open_login(app.handle(), "facebook", gate.sleep()));
  for (std::string key : {"Facebook", "facebook ", "", "twitter"}) {
    SCOPED_TRACE("key \"" + key + "\"");
    auto st = open_login(app.handle(), key, gate.sleep());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), "Unknown platform");
  }
  EXPECT_EQ(fake.built().size(), 1u);
  EXPECT_TRUE(fake.destroyed().empty());
  EXPECT_TRUE(fake.close_requests().empty());
  EXPECT_TRUE(app.handle().find_window("login-facebook"));
  EXPECT_FALSE(gate.ended(0));
  for (std::size_t i = 1; i <= 4; ++i) EXPECT_TRUE(gate.ended(i)) << "no watcher for call " << i;
}

TEST_F(OpenLogin, FailedBuildReturnsItsTextAndStartsNoWatcher) {
  fake.on_build = [](const WindowSpec&) -> Status { return fail("cannot open display"); };
  auto st = open_login(app.handle(), "instagram", gate.sleep());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "cannot open display");
  EXPECT_TRUE(gate.ended(0));
  EXPECT_FALSE(app.handle().find_window("login-instagram"));
  EXPECT_EQ(fake.cookie_queries(), 0);
}

}  // namespace
}  // namespace tessel
