// The event module over the core's listeners, with what it emits recorded.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_backend.hpp"
#include "shell/modules/modules.hpp"

namespace tessel {
namespace {

// Builds the call a page in view makes, with the view as both window and webview label.
Invoke call_from(const std::string& view, const std::string& op, Json args) {
  return Invoke{.command = module_key("event", op),
                .args = std::move(args),
                .window_label = view,
                .webview_label = view};
}

// Drives each event operation through the module host, checking its reply and what it passes to
// emit and to the listeners.
TEST(EventOperation, ArgumentsRepliesAndWhatReachesEmit) {
  auto core = std::make_shared<detail::Core>();
  core->backend = std::make_unique<testing::FakeBackend>();
  EventListeners& listeners = core->listeners;
  std::vector<std::pair<std::string, Json>> emitted;
  ModuleHost host = detail::module_host(core);
  // Refuses the event "refused" to show that the emit failure becomes the operation's reply. Every
  // other event is recorded as "target:event", or as the bare event when there is no target.
  host.emit = [&](const std::optional<std::string>& target, std::string_view event, const Json& payload) -> Status {
    if (event == "refused") return fail("the loop has ended");
    emitted.emplace_back(target ? *target + ":" + std::string(event) : std::string(event), payload);
    return {};
  };
  struct Case {
    const char* op;
    Json args;
    InvokeResult reply;
  };
  // listen replies with the handler number, and unlisten replies null whether or not eventId is
  // given. A target of kind "Any" has no label, so it is rejected like a missing target.
  const Case cases[] = {
      {"listen", {{"event", "login-complete"}, {"handler", 7}}, Json(7)},
      {"listen",
       {{"handler", 7}},
       std::unexpected("invalid args for `plugin:event|listen`: expected the text member `event`")},
      {"listen",
       {{"event", 1}, {"handler", 7}},
       std::unexpected("invalid args for `plugin:event|listen`: expected the text member `event`")},
      {"listen",
       {{"event", "x"}, {"handler", "7"}},
       std::unexpected("invalid args for `plugin:event|listen`: expected the integer member `handler`")},
      {"listen", Json::array(),
       std::unexpected("invalid args for `plugin:event|listen`: expected the text member `event`")},
      {"unlisten", {{"event", "login-complete"}, {"eventId", 99}}, Json(nullptr)},
      {"unlisten", {{"event", "login-complete"}}, Json(nullptr)},
      {"emit", {{"event", "ping"}, {"payload", {{"n", 1}}}}, Json(nullptr)},
      {"emit", {{"event", "bare"}}, Json(nullptr)},
      {"emit",
       {{"payload", 1}},
       std::unexpected("invalid args for `plugin:event|emit`: expected the text member `event`")},
      {"emit", {{"event", "refused"}}, std::unexpected("the loop has ended")},
      {"emit_to", {{"target", "main"}, {"event", "ping"}, {"payload", 2}}, Json(nullptr)},
      {"emit_to", {{"target", {{"kind", "Webview"}, {"label", "login-x"}}}, {"event", "ping"}}, Json(nullptr)},
      {"emit_to",
       {{"event", "ping"}},
       std::unexpected(
           "invalid args for `plugin:event|emit_to`: expected the text member `target` (or `target.label`)")},
      {"emit_to",
       {{"target", {{"kind", "Any"}}}, {"event", "ping"}},
       std::unexpected(
           "invalid args for `plugin:event|emit_to`: expected the text member `target` (or `target.label`)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.args.dump());
    const Invoke call = call_from("main", c.op, c.args);
    // Each operation must be found in EVENT_MODULE by its command key.
    auto run = find_operation(EVENT_MODULE, call.command);
    ASSERT_TRUE(run);
    EXPECT_EQ(run(host, call), c.reply);
  }
  // Only the first listen succeeded. Neither unlisten call removed it, so "main" alone still
  // listens.
  EXPECT_EQ(listeners.listening("login-complete"), (std::vector<std::string>{"main"}));
  // Calls rejected for their arguments never reach emit. "refused" reached it but was not
  // recorded, and an emit without a payload passes null.
  EXPECT_EQ(emitted, (std::vector<std::pair<std::string, Json>>{
                         {"ping", {{"n", 1}}}, {"bare", nullptr}, {"main:ping", 2}, {"login-x:ping", nullptr}}));
  // Not the event module's: left to the next handler.
  EXPECT_FALSE(find_operation(EVENT_MODULE, module_key("window", "inner_size")));
}

}  // namespace
}  // namespace tessel
