// What the shell's core tells a backend about pages of the front-end address: whether to load
// one at all, and whether a committed one counts as the application's own.
#include <gtest/gtest.h>

#include "app/config.hpp"
#include "fake_backend.hpp"

namespace tessel {
namespace {

// Runs `body` with the hooks the core hands a backend's loop.
class HookBackend : public testing::FakeBackend {
 public:
  std::function<void(const LoopHooks&)> body;
  Status run(const Config&, LoopHooks hooks) override {
    body(hooks);
    return {};
  }
};

struct Outcome {
  std::optional<std::string> refused;  // the page shown instead
  bool own = false;
};

// Asks both hooks about `uri` while the front-end address is held as `owner` says.
std::vector<Outcome> ask(const FrontendOwner& owner, const std::vector<std::string>& uris, int* checks) {
  auto backend = std::make_unique<HookBackend>();
  std::vector<Outcome> out;
  backend->body = [&](const LoopHooks& hooks) {
    for (const auto& uri : uris) out.push_back({hooks.refuse_load(uri), hooks.page_committed("main", uri)});
  };
  Builder builder;
  builder.frontend_check([&](const AppHandle&) {
    ++*checks;
    return owner;
  });
  auto app = builder.build(*generate_config(), std::move(backend));
  EXPECT_TRUE(app);
  app->run({});
  return out;
}

TEST(FrontendTrust, EachPageOfTheFrontendIsCheckedWhenItLoadsAndCommits) {
  const std::vector<std::string> frontend = {"http://127.0.0.1:3017/", "http://127.0.0.1:3017/settings?x=1"};
  struct Case {
    const char* name;
    FrontendOwner owner;
    bool refused, own;
  };
  for (const auto& c : {
           Case{"own server", {.own_server = true}, false, true},
           // Nothing listens: the load goes on (the engine shows it failed) but earns nothing.
           Case{"nobody", {}, false, false},
           Case{"another program", {.taken_by = "Port 3017 is <held>"}, true, false},
       }) {
    int checks = 0;
    auto got = ask(c.owner, frontend, &checks);
    // Asked again for every page: who holds the port can change while the app runs.
    EXPECT_EQ(checks, 4) << c.name;
    for (const auto& o : got) {
      EXPECT_EQ(o.refused.has_value(), c.refused) << c.name;
      EXPECT_EQ(o.own, c.own) << c.name;
      if (o.refused) {
        EXPECT_NE(o.refused->find("Port 3017 is &lt;held&gt;"), std::string::npos) << *o.refused;
      }
    }
  }
}

TEST(FrontendTrust, OtherAddressesAreNeitherRefusedNorOwn) {
  int checks = 0;
  auto got = ask({.taken_by = "taken"},
                 {"http://localhost:3017/", "http://127.0.0.1:3018/", "https://127.0.0.1:3017/", "about:blank",
                  "https://www.tiktok.com/login", "not a url"},
                 &checks);
  EXPECT_EQ(checks, 0);
  for (const auto& o : got) {
    EXPECT_FALSE(o.refused);
    EXPECT_FALSE(o.own);
  }
}

TEST(FrontendTrust, NoticePageEscapesItsText) {
  auto page = notice_page("a <b>", "x & \"y\" <script>");
  EXPECT_NE(page.find("<h1>a &lt;b&gt;</h1>"), std::string::npos) << page;
  EXPECT_NE(page.find("x &amp; &quot;y&quot; &lt;script&gt;"), std::string::npos) << page;
  EXPECT_EQ(page.find("<script>"), std::string::npos);
}

}  // namespace
}  // namespace tessel
