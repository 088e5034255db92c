/*
 * Holds the four compiled-in sign-in sites and finds one by key with a linear scan. login_sites
 * exposes the whole table. The pointers it yields point into static storage and stay valid for the
 * whole run.
 */
#include "login/sites.hpp"

#include <array>

namespace tessel {

namespace {

constexpr std::array<LoginSite, 4> SITES{{
    {"facebook", "login-facebook", "Log in to Facebook", "https://www.facebook.com/login", "https://www.facebook.com/",
     "c_user", "facebook.txt"},
    {"tiktok", "login-tiktok", "Log in to TikTok", "https://www.tiktok.com/login", "https://www.tiktok.com/",
     "sessionid", "tiktok.txt"},
    {"instagram", "login-instagram", "Log in to Instagram", "https://www.instagram.com/accounts/login/",
     "https://www.instagram.com/", "sessionid", "instagram.txt"},
    {"x", "login-x", "Log in to X", "https://x.com/i/flow/login", "https://x.com/", "auth_token", "x.txt"},
}};

}  // namespace

std::span<const LoginSite> login_sites() { return SITES; }

Result<const LoginSite*> find_login_site(std::string_view key) {
  for (const LoginSite& site : SITES) {
    // The first byte-for-byte match wins, so "X" or " x" falls through to the failure.
    if (site.key == key) return &site;
  }
  return fail("Unknown platform");
}

}  // namespace tessel
