#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/core/page_protocol.hpp"

namespace tessel {
namespace {

Invoke call_from(const std::string& view, const std::string& op, Json args) {
  return Invoke{.command = module_key("event", op), .args = std::move(args), .window_label = view, .webview_label = view};
}

TEST(EventListeners, EachViewsPageListensForItsOwnUntilItGoes) {
  EventListeners listeners;
  listeners.add("main", "login-complete", 1);
  listeners.add("main", "login-complete", 2);
  listeners.add("other", "login-complete", 1);
  listeners.add("other", "login-error", 3);
  EXPECT_EQ(listeners.listening("login-complete"), (std::vector<std::string>{"main", "other"}));

  listeners.remove("main", "login-complete", 1);
  listeners.remove("main", "login-error", 2);  // another event's id changes nothing
  EXPECT_EQ(listeners.listening("login-complete"), (std::vector<std::string>{"main", "other"}));
  listeners.remove("main", "login-complete", 2);
  EXPECT_EQ(listeners.listening("login-complete"), (std::vector<std::string>{"other"}));

  // A new page in the view, or the view gone.
  listeners.forget("other");
  EXPECT_TRUE(listeners.listening("login-complete").empty());
  EXPECT_TRUE(listeners.listening("login-error").empty());
}

TEST(EventOperation, ArgumentsRepliesAndWhatReachesEmit) {
  EventListeners listeners;
  std::vector<std::pair<std::string, Json>> emitted;
  Emit emit = [&](std::string_view event, const Json& payload) -> Status {
    if (event == "refused") return fail("the loop has ended");
    emitted.emplace_back(std::string(event), payload);
    return {};
  };
  EmitTo emit_to = [&](const std::string& target, std::string_view event, const Json& payload) -> Status {
    emitted.emplace_back(target + ":" + std::string(event), payload);
    return {};
  };
  struct Case {
    const char* op;
    Json args;
    InvokeResult reply;
  };
  const Case cases[] = {
      {"listen", {{"event", "login-complete"}, {"handler", 7}}, Json(7)},
      {"listen", {{"handler", 7}}, std::unexpected("invalid args for `plugin:event|listen`: expected the text member `event`")},
      {"listen", {{"event", 1}, {"handler", 7}},
       std::unexpected("invalid args for `plugin:event|listen`: expected the text member `event`")},
      {"listen", {{"event", "x"}, {"handler", "7"}},
       std::unexpected("invalid args for `plugin:event|listen`: expected the integer member `handler`")},
      {"listen", Json::array(), std::unexpected("invalid args for `plugin:event|listen`: expected the text member `event`")},
      {"unlisten", {{"event", "login-complete"}, {"eventId", 99}}, Json(nullptr)},
      {"unlisten", {{"event", "login-complete"}}, Json(nullptr)},
      {"emit", {{"event", "ping"}, {"payload", {{"n", 1}}}}, Json(nullptr)},
      {"emit", {{"event", "bare"}}, Json(nullptr)},
      {"emit", {{"payload", 1}}, std::unexpected("invalid args for `plugin:event|emit`: expected the text member `event`")},
      {"emit", {{"event", "refused"}}, std::unexpected("the loop has ended")},
      {"emit_to", {{"target", "main"}, {"event", "ping"}, {"payload", 2}}, Json(nullptr)},
      {"emit_to", {{"target", {{"kind", "Webview"}, {"label", "login-x"}}}, {"event", "ping"}}, Json(nullptr)},
      {"emit_to", {{"event", "ping"}},
       std::unexpected("invalid args for `plugin:event|emit_to`: expected the text member `target` (or `target.label`)")},
      {"emit_to", {{"target", {{"kind", "Any"}}}, {"event", "ping"}},
       std::unexpected("invalid args for `plugin:event|emit_to`: expected the text member `target` (or `target.label`)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.args.dump());
    auto reply = event_operation(call_from("main", c.op, c.args), listeners, emit, emit_to);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, c.reply);
  }
  EXPECT_EQ(listeners.listening("login-complete"), (std::vector<std::string>{"main"}));
  EXPECT_EQ(emitted, (std::vector<std::pair<std::string, Json>>{
                         {"ping", {{"n", 1}}}, {"bare", nullptr}, {"main:ping", 2}, {"login-x:ping", nullptr}}));
  // Not the event module's: left to the next handler.
  EXPECT_FALSE(event_operation(Invoke{.command = module_key("window", "inner_size"), .webview_label = "main"},
                               listeners, emit, emit_to));
}

TEST(PageScripts, TheBridgeChecksTheWholeOriginAndEventsAreQuoted) {
  auto with_port = bridge_script_for(*Url::parse("http://127.0.0.1:3017/"));
  EXPECT_TRUE(with_port.starts_with("if (location.origin === \"http://127.0.0.1:3017\") ")) << with_port.substr(0, 80);
  auto default_port = bridge_script_for(*Url::parse("https://app.example/"));
  EXPECT_TRUE(default_port.starts_with("if (location.origin === \"https://app.example\") "));
  EXPECT_NE(dispatch_script("a\"b</script>", {{"k", "v"}}).find("__dispatch(\"a\\\"b</script>\",{\"k\":\"v\"})"),
            std::string::npos);
}

}  // namespace
}  // namespace tessel
