#include <string>

#include <gtest/gtest.h>

#include "shell/core/page_protocol.hpp"

namespace tessel {
namespace {

// Bytes reach the page as the list of numbers any other reply of bytes would be.
TEST(PageScripts, BytesAreRepliedAsAListOfNumbers) {
  EXPECT_EQ(reply_text(Json::binary({0, 9, 10, 255})), "[0,9,10,255]");
  EXPECT_EQ(reply_text(Json::binary({})), "[]");
  EXPECT_EQ(reply_text(Json{{"a", "\xff"}}), "{\"a\":\"\xef\xbf\xbd\"}");
}

TEST(PageScripts, TheBridgeChecksTheWholeOriginAndEventsAreQuoted) {
  auto with_port = bridge_script_for(*Url::parse("http://127.0.0.1:3017/"));
  EXPECT_TRUE(with_port.starts_with("if (location.origin === \"http://127.0.0.1:3017\") ")) << with_port.substr(0, 80);
  auto default_port = bridge_script_for(*Url::parse("https://app.example/"));
  EXPECT_TRUE(default_port.starts_with("if (location.origin === \"https://app.example\") "));
  EXPECT_NE(dispatch_script("a\"b</script>", {{"k", "v"}}).find("__dispatch(\"a\\\"b</script>\",{\"k\":\"v\"})"),
            std::string::npos);
}

std::string nested(int depth, std::string inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// The body of a call as its arguments: what is taken, and the exact error for what is not.
TEST(CallArgs, BodiesAndTheirOutcome) {
  const std::string deep_text(4 * MAX_ARGS_DEPTH, '[');
  struct Case {
    const char* name;
    std::string body;
    const char* error;  // null: parsed
  };
  const Case cases[] = {
      {"an object", R"({"platform":"x"})", nullptr},
      {"nesting at the limit", "{\"a\":" + nested(MAX_ARGS_DEPTH - 1) + "}", nullptr},
      {"nesting past the limit", "{\"a\":" + nested(MAX_ARGS_DEPTH) + "}",
       "invalid request body: nested deeper than 128 levels"},
      // Brackets inside strings are text, not nesting.
      {"brackets in a string", "{\"a\":\"" + deep_text + "\"}", nullptr},
      {"brackets after an escaped quote", "{\"a\":\"\\\"" + deep_text + "\"}", nullptr},
      {"an escaped backslash ends the string",
       "{\"a\":\"\\\\\"," + std::string("\"b\":") + nested(MAX_ARGS_DEPTH) + "}",
       "invalid request body: nested deeper than 128 levels"},
      {"closing brackets in a string do not lower the count",
       "{\"a\":\"" + std::string(200, ']') + "\",\"b\":" + nested(MAX_ARGS_DEPTH) + "}",
       "invalid request body: nested deeper than 128 levels"},
      // A raw NUL would end the parser's input early and hide what follows it.
      {"a NUL after valid JSON", std::string(R"({"platform":"x"})") + '\0' + R"({"platform":"tiktok"})",
       "invalid request body: expected JSON"},
      {"a NUL inside a string", std::string(R"({"platform":"x)") + '\0' + R"("})",
       "invalid request body: expected JSON"},
      {"not JSON", "platform=x", "invalid request body: expected JSON"},
      {"empty", "", "invalid request body: expected JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto args = parse_call_args(c.body);
    if (c.error) {
      ASSERT_FALSE(args);
      EXPECT_EQ(args.error(), c.error);
    } else {
      EXPECT_TRUE(args) << args.error();
    }
  }
}

// Two parsers read a body: the fast one, and the reference one for whatever the fast one
// refuses. Either way the value is the reference parser's, with its number types.
TEST(CallArgs, ValuesAsTheReferenceParserReadsThem) {
  const char* bodies[] = {
      R"({"a":1,"b":-2,"c":1.5,"d":"x","e":[true,false,null],"f":{}})",
      R"({"k":1,"k":2})",      // the last of a repeated key
      "18446744073709551616",  // beyond 64 bits: a double
      "-9223372036854775809",
      "\xef\xbb\xbf{\"a\":1}",  // a byte-order mark
      "1e2",
      "[\"\\ud83d\\ude00\"]",
      " 7 ",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    auto args = parse_call_args(body);
    ASSERT_TRUE(args) << args.error();
    const Json reference = Json::parse(body);
    EXPECT_EQ(args->dump(), reference.dump());
    EXPECT_EQ(args->type(), reference.type());
    if (args->is_object() && args->contains("a")) {
      EXPECT_EQ((*args)["a"].type(), reference["a"].type());
    }
  }
  EXPECT_FALSE(parse_call_args("\"\\ud800\""));  // a lone surrogate
  EXPECT_FALSE(parse_call_args("1e400"));
}

}  // namespace
}  // namespace tessel
