// A page's call through the core: the access check, then the module operation or the command
// handler, with the application's real rules and commands.
#include <gtest/gtest.h>

#include "app/commands.hpp"
#include "app/config.hpp"
#include "fake_backend.hpp"

namespace tessel {
namespace {

// A backend whose pages ask for new windows on these addresses as soon as the loop turns.
class AskingBackend : public testing::FakeBackend {
 public:
  std::vector<std::string> asked;
  Status run(const Config& config, LoopHooks hooks) override {
    hooks.ready = [this, ready = hooks.ready, open = hooks.open_window]() -> Status {
      if (auto st = ready(); !st) return st;
      for (const auto& uri : asked) open(uri);
      return {};
    };
    return FakeBackend::run(config, std::move(hooks));
  }
};

// A page's new window on the front end is a window of the app: the main window's sizes and
// title, the next free "window-<n>" (a label the access rules grant as they grant "main").
TEST(PageCall, NewWindowsOfTheFrontEndAreTheAppsWindows) {
  auto backend = std::make_unique<AskingBackend>();
  AskingBackend* fake = backend.get();
  fake->asked = {"http://127.0.0.1:3017/a?x=1", "http://localhost:3017/", "https://example.org/",
                 "mailto:someone@example.org", "http://127.0.0.1:3017/b"};
  Builder builder;
  // A window that has the next label already.
  builder.setup([](const AppHandle& app) -> Status {
    if (auto built = app.build_window({.label = "window-2"}); !built) return fail(built.error());
    return {};
  });
  auto app = builder.build(*generate_config(), std::move(backend));
  ASSERT_TRUE(app);
  EXPECT_EQ(app->run({}), 0);
  const auto built = fake->built();
  ASSERT_EQ(built.size(), 3u);
  for (std::size_t i = 1; i < built.size(); ++i) {
    EXPECT_EQ(built[i].title, "Tessel");
    EXPECT_EQ(built[i].inner_size, (Size{1100, 780}));
    EXPECT_EQ(built[i].min_inner_size, (Size{380, 600}));
    EXPECT_FALSE(built[i].page);
    // A document of the page's, titled as it is; "Tessel" only while it has no title.
    EXPECT_TRUE(built[i].title_from_page);
  }
  EXPECT_FALSE(built[0].title_from_page);  // a window the app builds itself keeps its own
  EXPECT_EQ(built[1].label, "window-1");
  EXPECT_EQ(built[1].url.str(), "http://127.0.0.1:3017/a?x=1");
  EXPECT_EQ(built[2].label, "window-3");
  EXPECT_EQ(built[2].url.str(), "http://127.0.0.1:3017/b");
}

TEST(PageCall, ChecksAccessThenRoutes) {
  testing::FakeApp fake;
  fake.core->config = *generate_config();
  fake.core->commands = handle_command;
  auto app = fake.handle();
  Caller local{*Url::parse("http://127.0.0.1:3017"), "main", "main", true};
  Caller remote{*Url::parse("http://localhost:3017"), "main", "main", true};
  EXPECT_EQ(app.page_call(local, "plugin:app|name", Json::object()), Json("Carrowby Tessel"));
  EXPECT_EQ(app.page_call(local, "plugin:app|version", Json::object()), Json("0.1.0"));
  EXPECT_EQ(app.page_call(local, "plugin:app|identifier", Json::object()), Json("com.carrowby.tessel"));
  // The module operations reach the platform: this one has no tray.
  EXPECT_EQ(app.page_call(local, "plugin:tray|new", Json::object()).error(), "this shell has no tray");
  EXPECT_EQ(app.page_call(remote, "plugin:app|name", Json::object()).error(),
            "Command plugin:app|name not allowed by ACL");
  EXPECT_EQ(app.page_call(remote, "open_login", {{"platform", "x"}}).error(), "Command open_login not allowed by ACL");
  EXPECT_EQ(app.page_call(local, "open_login", {{"platform", "X"}}).error(), "Unknown platform");
  EXPECT_TRUE(fake.backend->built().empty());
}

TEST(PageCall, AnExceptionOfTheCallIsItsErrorAndGoesNoFurther) {
  testing::FakeApp fake;
  fake.core->config = *generate_config();
  fake.core->commands = [](const AppHandle&, const Invoke&) -> InvokeResult { throw std::length_error("too long"); };
  Caller local{*Url::parse("http://127.0.0.1:3017"), "main", "main", true};
  EXPECT_EQ(fake.handle().page_call(local, "open_login", {{"platform", "x"}}).error(), "open_login failed: too long");
}

}  // namespace
}  // namespace tessel
