/*
 * Checks the fixed table of login sites that find_login_site searches. A key matches only as the
 * exact whole string, and an unknown key gives "Unknown platform". Each row's label, cookie file,
 * URLs and session cookie follow shared rules, and the lookup returns a pointer to that very row
 * in login_sites().
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "login/sites.hpp"
#include "shell/base/url.hpp"

namespace tessel {
namespace {

struct KeyCase {
  std::string key;
  const char* label;  // the window label it resolves to, or null for an unknown key
};

TEST(SiteTable, LookupIsExactWholeStringMatch) {
  // Case changes, whitespace, a trailing NUL inside the string, prefixes, other names and a window
  // label are all refused: matching compares the entire key.
  const KeyCase cases[] = {
      {"facebook", "login-facebook"},
      {"tiktok", "login-tiktok"},
      {"instagram", "login-instagram"},
      {"x", "login-x"},
      {"X", nullptr},
      {"Facebook", nullptr},
      {"TIKTOK", nullptr},
      {" tiktok", nullptr},
      {"tiktok ", nullptr},
      {"\ttiktok", nullptr},
      {"tiktok\n", nullptr},
      {std::string("tiktok\0", 7), nullptr},
      {"", nullptr},
      {"twitter", nullptr},
      {"fb", nullptr},
      {"insta", nullptr},
      {"face", nullptr},
      {"tik", nullptr},
      {"login-tiktok", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "key \"" << c.key << "\" (" << c.key.size() << " bytes)");
    auto site = find_login_site(c.key);
    if (c.label) {
      ASSERT_TRUE(site.has_value()) << site.error();
      // The row's own key equals the query, so the match was on the whole string.
      EXPECT_EQ((*site)->key, c.key);
      EXPECT_EQ((*site)->window_label, c.label);
    } else {
      ASSERT_FALSE(site.has_value());
      EXPECT_EQ(site.error(), "Unknown platform");
    }
  }
}

// Spot checks of per-site values; the login and cookie URLs share a host but differ in path.
TEST(SiteTable, RowsHoldTheirSitesData) {
  auto tiktok = find_login_site("tiktok").value();
  EXPECT_EQ(tiktok->window_title, "Log in to TikTok");
  EXPECT_EQ(tiktok->login_url, "https://www.tiktok.com/login");
  EXPECT_EQ(tiktok->cookie_url, "https://www.tiktok.com/");
  EXPECT_EQ(tiktok->session_cookie, "sessionid");
  EXPECT_EQ(tiktok->cookie_file, "tiktok.txt");

  auto facebook = find_login_site("facebook").value();
  EXPECT_EQ(facebook->window_title, "Log in to Facebook");
  EXPECT_EQ(facebook->login_url, "https://www.facebook.com/login");
  EXPECT_EQ(facebook->session_cookie, "c_user");

  auto instagram = find_login_site("instagram").value();
  EXPECT_EQ(instagram->window_title, "Log in to Instagram");
  EXPECT_EQ(instagram->login_url, "https://www.instagram.com/accounts/login/");

  auto x = find_login_site("x").value();
  EXPECT_EQ(x->window_title, "Log in to X");
  EXPECT_EQ(x->login_url, "https://x.com/i/flow/login");
  EXPECT_EQ(x->cookie_url, "https://x.com/");
  EXPECT_EQ(x->session_cookie, "auth_token");
  EXPECT_EQ(x->cookie_file, "x.txt");
}

TEST(SiteTable, TiktokAndInstagramShareTheCookieNameButNothingElse) {
  auto tiktok = find_login_site("tiktok").value();
  auto instagram = find_login_site("instagram").value();
  // A shared session cookie name cannot mix sites, because each cookie query goes to the site's
  // own URL and each export goes to its own file.
  EXPECT_EQ(tiktok->session_cookie, instagram->session_cookie);
  EXPECT_NE(tiktok->cookie_url, instagram->cookie_url);
  EXPECT_NE(tiktok->login_url, instagram->login_url);
  EXPECT_NE(tiktok->cookie_file, instagram->cookie_file);
}

TEST(SiteTable, EveryRowKeepsTheTableInvariants) {
  std::set<std::string_view> keys, labels, files;
  for (const LoginSite& site : login_sites()) {
    SCOPED_TRACE(std::string(site.key));
    // Label and file name are derived from the key, so "x" gives "login-x" and "x.txt".
    EXPECT_EQ(site.window_label, "login-" + std::string(site.key));
    EXPECT_EQ(site.cookie_file, std::string(site.key) + ".txt");
    keys.insert(site.key);
    labels.insert(site.window_label);
    files.insert(site.cookie_file);

    auto login = Url::parse(site.login_url);
    auto cookie = Url::parse(site.cookie_url);
    ASSERT_TRUE(login && cookie);
    EXPECT_EQ(login->scheme, "https");
    EXPECT_EQ(cookie->scheme, "https");
    EXPECT_EQ(login->host, cookie->host);
    EXPECT_FALSE(cookie->host.empty());
    // The cookie URL is the bare site root over https, the same host the login window opens.
    EXPECT_EQ(cookie->path, "/");
    EXPECT_TRUE(site.cookie_url.ends_with('/'));
    // Comparing pointers shows the lookup returns the table's own row, not a copy.
    EXPECT_EQ(find_login_site(site.key).value(), &site);
  }
  // Equal set and table sizes prove that no two rows share a key, label or file.
  EXPECT_EQ(keys.size(), login_sites().size());
  EXPECT_EQ(labels.size(), login_sites().size());
  EXPECT_EQ(files.size(), login_sites().size());
}

}  // namespace
}  // namespace tessel
