#pragma once
// The four sites a page can sign in to, compiled in and never changed at run time.
#include <span>
#include <string_view>

#include "shell/base/result.hpp"

namespace tessel {

struct LoginSite {
  std::string_view key;           // as pages send it in `platform`
  std::string_view window_label;  // "login-" + key
  std::string_view window_title;
  std::string_view login_url;       // the sign-in page
  std::string_view cookie_url;      // same host, path "/"; its host is the fallback cookie domain
  std::string_view session_cookie;  // present once the user has signed in
  std::string_view cookie_file;     // key + ".txt", inside cookies_dir()
};

std::span<const LoginSite> login_sites();

// Exact byte comparison: no case folding, trimming or aliases. Fails with "Unknown platform".
Result<const LoginSite*> find_login_site(std::string_view key);

}  // namespace tessel
