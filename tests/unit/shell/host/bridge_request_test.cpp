/*
 * Checks answer_bridge_request, which turns a page's POST to the bridge into an HTTP status and a
 * JSON body by way of two hooks. Each test builds a Call whose defaults make a working request,
 * changes one thing and sends it. The path is percent-decoded into a command key, and refuse_call
 * judges the caller before any of the body is read. page_call's result then becomes a 200, or a
 * 400 if it is an error. When still_there says the window is gone, nobody is answered.
 */
#include "shell/host/bridge_request.hpp"

#include <cstring>

#include <gtest/gtest.h>

#include "shell/core/page_protocol.hpp"

namespace tessel::host {
namespace {

// A page's call as the transport hands it over, and what the core was told.
struct Call {
  std::string method = "POST";
  std::optional<std::string> origin = "http://127.0.0.1:3017";
  std::string path = "/plugin%3Aapp%7Cversion";
  std::string body = "{}";
  // Advanced by read_body, so a test can tell how much of the body the bridge consumed; it stays 0
  // when the caller is refused first.
  std::size_t read = 0;  // bytes of the body read
  bool still_there = true;

  // Filled by the hooks: every key page_call was asked to run, and the last Caller that
  // refuse_call saw.
  std::vector<std::string> refused_keys, called_keys;
  std::optional<Caller> caller;
  LoopHooks hooks() {
    // Only the key `forbidden` is refused, and its reason is the text of the 400 body; every other
    // key passes.
    return {.refuse_call = [this](const Caller& c, const std::string& key) -> std::optional<std::string> {
              caller = c;
              if (key == "forbidden") return "not granted";
              return std::nullopt;
            },
            .page_call = [this](const Caller&, const std::string& key, Json args) -> InvokeResult {
              called_keys.push_back(key);
              // The key `fails` gives an error that the bridge answers with a 400; any other key
              // echoes its key and parsed args, which the "a call" case expects as its 200 body.
              if (key == "fails") return std::unexpected("it failed");
              return Json{{"key", key}, {"args", args}};
            }};
  }
  std::optional<BridgeAnswer> send() {
    // The origin is a view into this Call's own string, so the Call must outlive the request; an
    // unset origin is passed as nullopt.
    BridgeRequest request{.method = method,
                          .origin = origin ? std::optional<std::string_view>(*origin) : std::nullopt,
                          .path = path,
                          .window_label = "main",
                          .from_own_server = true};
    // Hands out the body in pieces no larger than the buffer and gives 0 once all of it has gone,
    // so a 10-byte body read through a 4-byte buffer comes as 4, 4, 2, then 0.
    request.read_body = [this](std::span<char> buf) {
      const std::size_t n = std::min(buf.size(), body.size() - read);
      std::memcpy(buf.data(), body.data() + read, n);
      read += n;
      return n;
    };
    request.still_there = [this] { return still_there; };
    auto hooks = this->hooks();
    return answer_bridge_request(request, hooks);
  }
};

TEST(BridgeRequest, StatusesOfEachStep) {
  struct Case {
    const char* name;
    std::function<void(Call&)> change;
    int status;
    std::string body;  // the start of the answer's text
  };
  // Each case changes one thing from the default call. Only the start of the body is compared, so
  // "bad JSON" and "too large" match just their fixed prefix. The encoded NUL fails like a broken
  // escape because percent_decoded gives nothing for %00.
  const Case cases[] = {
      {"a call", [](Call&) {}, 200, R"({"args":{},"key":"plugin:app|version"})"},
      {"GET", [](Call& c) { c.method = "GET"; }, 405, R"("the bridge accepts POST requests only")"},
      {"broken escape", [](Call& c) { c.path = "/plugin%3"; }, 400, R"("invalid command name in the bridge request")"},
      {"encoded NUL", [](Call& c) { c.path = "/a%00b"; }, 400, R"("invalid command name in the bridge request")"},
      {"no slash", [](Call& c) { c.path = "plugin"; }, 400, R"("invalid command name in the bridge request")"},
      {"refused", [](Call& c) { c.path = "/forbidden"; }, 400, R"("not granted")"},
      {"bad JSON", [](Call& c) { c.body = "{"; }, 400, R"("invalid request body)"},
      {"too large", [](Call& c) { c.body.assign(MAX_CALL_BODY + 1, ' '); }, 400, "\"" + std::string(BODY_TOO_LARGE)},
      {"the call fails", [](Call& c) { c.path = "/fails"; }, 400, R"("it failed")"},
  };
  for (const auto& c : cases) {
    Call call;
    c.change(call);
    auto answer = call.send();
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, c.status) << c.name;
    EXPECT_TRUE(answer->body.dump().starts_with(c.body)) << c.name << ": " << answer->body.dump();
  }
}

TEST(BridgeRequest, ARefusedCallersBodyIsNeverRead) {
  Call call;
  call.path = "/forbidden";
  // A body four times the limit would fail on its size if it were read, so `read` staying 0 shows
  // the refusal came first.
  call.body.assign(MAX_CALL_BODY * 4, ' ');
  ASSERT_EQ(call.send()->status, 400);
  EXPECT_EQ(call.read, 0u);
  EXPECT_TRUE(call.called_keys.empty());
}

TEST(BridgeRequest, TheCallerIsWhoTheEngineSaysAndANullOriginIsNone) {
  Call call;
  call.send();
  ASSERT_TRUE(call.caller && call.caller->origin);
  // The origin is held as a parsed URL and reads back with a trailing slash.
  EXPECT_EQ(call.caller->origin->str(), "http://127.0.0.1:3017/");
  EXPECT_EQ(call.caller->window_label, "main");
  EXPECT_TRUE(call.caller->from_own_server);
  // Both the literal `null` origin of an opaque page and no origin at all leave the caller with no
  // origin.
  for (std::optional<std::string> origin : {std::optional<std::string>("null"), std::optional<std::string>()}) {
    Call opaque;
    opaque.origin = origin;
    opaque.send();
    ASSERT_TRUE(opaque.caller);
    EXPECT_FALSE(opaque.caller->origin);
  }
}

TEST(BridgeRequest, NobodyIsAnsweredOnceTheCallClosedItsWindow) {
  Call call;
  call.still_there = false;
  // page_call still ran once; only the answer is dropped.
  EXPECT_EQ(call.send(), std::nullopt);
  EXPECT_EQ(call.called_keys.size(), 1u);
}

TEST(BridgeRequest, PercentDecoding) {
  // Escapes decode in either hex case, while a lone `%`, non-hex digits and an encoded NUL give
  // nothing.
  EXPECT_EQ(percent_decoded("plugin%3Aapp%7cversion"), "plugin:app|version");
  EXPECT_EQ(percent_decoded("%"), std::nullopt);
  EXPECT_EQ(percent_decoded("%zz"), std::nullopt);
  EXPECT_EQ(percent_decoded("%00"), std::nullopt);
  EXPECT_EQ(percent_decoded("a%20b"), "a b");
}

}  // namespace
}  // namespace tessel::host
