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

}  // namespace
}  // namespace tessel
