// A page's call through the core: the access check, then the module operation or the command
// handler, with the application's real rules and commands.
#include <gtest/gtest.h>

#include "app/commands.hpp"
#include "app/config.hpp"
#include "fake_backend.hpp"

namespace tessel {
namespace {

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
