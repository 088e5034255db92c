/*
 * Checks Url::parse and same_origin. The scheme and host come out in lower case, a port equal to
 * the scheme's default is dropped and read as -1, and an empty path becomes "/". Text with no
 * scheme, no host, or a port that is out of range or not a number is refused.
 */
#include <gtest/gtest.h>

#include "shell/base/url.hpp"

namespace tessel {
namespace {

TEST(Url, ParsesAndNormalises) {
  struct Case {
    const char* text;
    const char* str;
    const char* host;
    int port;
    const char* path;
  };
  for (auto c : {
           Case{"http://127.0.0.1:3017", "http://127.0.0.1:3017/", "127.0.0.1", 3017, "/"},
           Case{"HTTP://LocalHost:3000/", "http://localhost:3000/", "localhost", 3000, "/"},
           Case{"https://www.tiktok.com/login", "https://www.tiktok.com/login", "www.tiktok.com", -1, "/login"},
           Case{"https://www.instagram.com/accounts/login/", "https://www.instagram.com/accounts/login/",
                "www.instagram.com", -1, "/accounts/login/"},
           Case{"http://example.com:80/a?b=1#c", "http://example.com/a?b=1#c", "example.com", -1, "/a"},
           Case{"http://[::1]:8080/x", "http://[::1]:8080/x", "[::1]", 8080, "/x"},
       }) {
    auto u = Url::parse(c.text);
    ASSERT_TRUE(u) << c.text << ": " << u.error();
    EXPECT_EQ(u->str(), c.str);
    EXPECT_EQ(u->host, c.host);
    EXPECT_EQ(u->port, c.port);
    EXPECT_EQ(u->path, c.path);
  }
  for (const char* bad :
       {"", "127.0.0.1:3017", "/relative", "http://", "http://host:99999/", "http://host:x/", "http:no-slashes"})
    EXPECT_FALSE(Url::parse(bad)) << bad;
}

TEST(Url, OriginsCompareSchemeHostAndPort) {
  auto front = *Url::parse("http://127.0.0.1:3017/");
  EXPECT_TRUE(front.same_origin(*Url::parse("http://127.0.0.1:3017/settings?x")));
  EXPECT_FALSE(front.same_origin(*Url::parse("http://localhost:3017/")));
  EXPECT_FALSE(front.same_origin(*Url::parse("http://127.0.0.1:3018/")));
  EXPECT_FALSE(front.same_origin(*Url::parse("https://127.0.0.1:3017/")));
  // 443 is the https default, so writing it out leaves the origin unchanged.
  EXPECT_TRUE(Url::parse("https://a.com")->same_origin(*Url::parse("https://a.com:443/x")));
}

}  // namespace
}  // namespace tessel
